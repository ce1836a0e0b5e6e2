#include "widgetfiledialogs.h"

#include <QApplication>
#include <QFileDialog>

void WidgetFileDialogs::install()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        FileDialogs::setHandler(&WidgetFileDialogs::ask);
}

void WidgetFileDialogs::ask(const FileDialogs::Request& request, const FileDialogs::Answer& answer)
{
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setDirectoryUrl(request.folder);
    if (request.save && !request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    // Closing it by its frame or by Escape rejects it; either way the asker hears once.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        answer(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    // A window without a parent would outlive the program's window when the program ends with
    // the dialog open.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    dialog->open();
}
