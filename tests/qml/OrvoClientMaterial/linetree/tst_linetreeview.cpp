// The line-tree view on a virtual display (its lines are scene-graph geometry): trees built here
// as the derived trees build theirs, drawn by LineTreeView with the program's registrations and
// context properties. The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "session/linetree.h"
#include "session/linetreenode.h"
#include "support/quicktestprogram.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// A node drawn by another of the page's delegates, as the derived trees' nodes are.
class IndexedNode : public LineTreeNode
{
    Q_OBJECT

public:
    IndexedNode(int index, QObject* parent)
        : LineTreeNode(parent)
        , m_index(index)
    {
    }

    int componentIndex() const override { return m_index; }

private:
    int m_index;
};

// Builds the trees the cases draw; each tree belongs to the fixture.
class TreeFixture : public QObject
{
    Q_OBJECT

public:
    // root
    //   horizontal: h1 (to be removed), h2 (added, drawn by delegate 1)
    //   vertical:   v1 with vertical v1a, branch (empty) with vertical leaf (filtered)
    Q_INVOKABLE LineTree* sampleTree()
    {
        auto* tree = new LineTree(this);
        LineTreeNode* root = tree->replaceRootNode();
        root->setGuid(QStringLiteral("root"));
        LineTreeNode* h1 = add(root, QStringLiteral("h1"), false);
        h1->setStatus(LineTreeSemantics::StatusRemove);
        auto* h2 = new IndexedNode(1, root);
        h2->setGuid(QStringLiteral("h2"));
        h2->setStatus(LineTreeSemantics::StatusAdd);
        root->addHorizontalNode(h2, -1);
        LineTreeNode* v1 = add(root, QStringLiteral("v1"), true);
        add(v1, QStringLiteral("v1a"), true);
        LineTreeNode* branch = add(root, QStringLiteral("branch"), true);
        branch->setEmptyNode(true);
        add(branch, QStringLiteral("leaf"), true)->setFiltered(true);
        return tree;
    }

    // Adds a vertical child to the node with guid parentGuid in tree.
    Q_INVOKABLE void addVertical(LineTree* tree, const QString& parentGuid, const QString& guid)
    {
        add(tree->findNode(parentGuid), guid, true);
    }

    Q_INVOKABLE void removeVertical(LineTree* tree, const QString& guid)
    {
        LineTreeNode* node = tree->findNode(guid);
        node->parentNodeObject()->removeVerticalNode(node);
    }

private:
    static LineTreeNode* add(LineTreeNode* parent, const QString& guid, bool vertical)
    {
        auto* node = new LineTreeNode(parent);
        node->setGuid(guid);
        if (vertical)
            parent->addVerticalNode(node, -1);
        else
            parent->addHorizontalNode(node, -1);
        return node;
    }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { m_program.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &m_fixture);
    }

    void cleanupTestCase() { m_program.cleanupTestCase(); }

private:
    QuickTestProgram m_program;
    TreeFixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(linetreeview, Setup)

#include "tst_linetreeview.moc"
