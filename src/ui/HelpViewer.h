#pragma once

#include <QString>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QHelpEngineCore;
class QLineEdit;
class QTabWidget;
class QToolButton;

// F1: the help topic number of the control that has the focus, read from its HelpTopicProperty
// (Twips.h). A control inside a composite one (the edit box of a combo box, say) has the number
// of the nearest control around it that carries one, up to its window; 0 when none does.
int helpTopicOf(const QWidget *focus);

// The topic pane: a text browser that reads the pages out of the help file.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit HelpBrowser(QHelpEngineCore *engine, QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

    // The pages' style sheet as the topic pane takes it: the rules before its block for a dark
    // desktop ("@media (prefers-color-scheme: dark) { ... }", which the pane cannot read), and
    // when `dark` the rules inside that block after them.
    static QByteArray styleSheetFor(QByteArrayView css, bool dark);

protected:
    void changeEvent(QEvent *event) override;

private:
    void handleAnchorClicked(const QUrl &link);

    QHelpEngineCore *m_engine;
    bool m_dark = false;
};

// The help viewer: the help file's contents, its index of key words, a full-text search and the
// topic pane, in one window of its own beside the program's windows.
//
// The folder of the program, where the help file lies, may be read-only, so nothing is written
// beside it: the viewer registers the help file in a collection of its own in the user's cache
// folder, one per help file path, and keeps the search index there.
class HelpViewer : public QWidget
{
    Q_OBJECT

public:
    // The help file's name in the program's folder.
    static constexpr QLatin1StringView FileName { "tavrin.qch" };

    // helpFile: the help file beside the program, QDir(programFolder).filePath(FileName). The
    // window is top-level even when given a parent, and never modal.
    explicit HelpViewer(const QString &helpFile, QWidget *parent = nullptr);
    ~HelpViewer() override;

    // Empty when the help can be shown; otherwise a short message for the caller's message box,
    // naming the help file that is missing or cannot be read. The show functions then do nothing.
    QString problem() const { return m_problem; }

    // Each of these brings the window up (shown, raised, active).
    // The index, with the focus in its filter box.
    void showIndex();
    // The contents page.
    void showContents();
    // The page of the topic with that number; false, and the window is left alone, when the help
    // has no such topic.
    bool showTopic(int topic);

    // The address of the page in the topic pane (a qthelp: address); empty before the first.
    QUrl currentTopic() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool openHelpFile(const QString &helpFile);
    void createControls();
    QToolButton *createToolButton(
        const QString &name, const QString &caption, QStyle::StandardPixmap icon);
    QWidget *createIndexTab();
    QWidget *createSearchTab();
    void bringUp();
    void showPage(const QUrl &url);
    void handleSourceChanged(const QUrl &url);
    void handleSearch();

    QString m_problem;
    QHelpEngine *m_engine = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_indexFilter = nullptr;
    HelpBrowser *m_topic = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_home = nullptr;
};
