#pragma once
// The help of the setup: the topics of korvsetup.chm, found by their context numbers and shown in
// a window of our own (a text browser that reads every page, style sheet and picture straight
// from the compiled help file through chmlib).

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QTextBrowser>

struct chmFile;

// A compiled help file (CHM), open for reading.
class TChmFile {
  public:
    // Opens the file; isOpen() tells whether that worked.
    explicit TChmFile(const QString& fileName);
    // Closes the file.
    ~TChmFile();
    TChmFile(const TChmFile&) = delete;
    TChmFile& operator=(const TChmFile&) = delete;

    // True when the file is open.
    bool isOpen() const { return file_ != nullptr; }
    // The content of the object at path ("/setup.htm"); empty when there is none or its stated
    // length is beyond any help page (a damaged file).
    QByteArray read(const QString& path) const;
    // True when the file holds an object at path.
    bool contains(const QString& path) const;
    // The path of the topic with the context number ("/setup.htm"); empty when there is none.
    QString topicOfContext(int context) const;

  private:
    chmFile* file_ = nullptr;
};

// A text browser whose pages, style sheets and pictures come from a CHM file.
class TChmBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    // A browser over chm (which must outlive it).
    TChmBrowser(const TChmFile* chm, QWidget* owner);
    // Reads a resource of the current page from the CHM file.
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    const TChmFile* chm_;
};

// The help window: shows one topic at a time; links between topics work.
class THelpViewer : public QDialog {
    Q_OBJECT
  public:
    // A window over the help file fileName, owned by owner.
    THelpViewer(const QString& fileName, QWidget* owner = nullptr);
    // Closes the help file.
    ~THelpViewer() override;

    // Shows the topic with the context number; false when the file or the topic is missing.
    bool ShowContext(int context);
    // The path of the topic shown ("/setup.htm"); empty before the first.
    QString CurrentTopic() const;
    // The help file shown.
    const QString& FileName() const { return fileName_; }
    // The browser.
    TChmBrowser* Browser() const { return browser_; }

  private:
    QString fileName_;
    TChmFile* chm_;
    TChmBrowser* browser_;
};

// Shows the topic with the context number of the help file in the help window of owner (created
// on first use, then reused). Reports nothing; false when the file or the topic is missing.
bool ShowHelpContext(QWidget* owner, const QString& helpFile, int context);
