#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

// What the invoice document of the PDF page prints of one editor, read at one moment: the
// record's texts and dates, its business and customer, its lines and its sums. Money texts are
// final: the German currency form the editor's sums and lines give ("1.234,50 €").
// InvoicePdfBackend reads it from an OpenInvoice and turns it into the document.
struct InvoicePdfSource
{
    struct Address
    {
        QString street;
        QString streetSuffix;
        QString zipcode;
        QString city;
        // Two-letter code of the country table; empty when none is stored.
        QString countryCode;
    };

    struct Line
    {
        QString guid;
        QString name;
        QString quantity;
        QString rate;
        QString exclusiveSum;
        // Markdown.
        QString description;
    };

    bool offer = false;

    QString number;
    QString name;
    QString reference;
    // Markdown texts of the record.
    QString description;
    QString paymentTerms;
    QString offerValidity;
    QString offerConfirmation;
    QDateTime issueDate;
    QDateTime dueDate;
    QDateTime startDate;
    QDateTime finishDate;
    double discount = 0;

    QString companyName;
    QString companyVatNumber;
    QString companyWebsite;
    QString companyEmail;
    QString companyTaxNumber;
    QString companyRegNumber;
    QString iban;
    QString bic;
    QString bank;
    Address companyAddress;
    // Null, or a null image, without a logo.
    QSharedPointer<QImage> logo;

    QString customerName;
    QString customerVatNumber;
    Address customerAddress;

    QList<Line> lines;

    double sumTotalIncl = 0;
    QString sumTotalExclText;
    QString sumTotalInclText;
    // The discount's percent as the editor labels it, and its amount.
    QString discountLabel;
    QString discountValue;
    // [{"name", "value"}, ...] as the editor sums its taxes.
    QJsonArray partialTaxSums;
};
