#pragma once
// The help of the setup: the topics of korvsetup.chm, found by their context numbers and shown in
// a window of our own (a text browser that reads every page, style sheet and picture from the
// compiled help file). chmlib trusts the file's numbers (a damaged file makes it divide by zero or
// allocate gigabytes), so it only runs in a child process that sends the file's objects through a
// pipe; the setup itself never calls it.

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QTextBrowser>

// The objects of a help file as the reading child sends them: for each object the length of its
// path (4 bytes, little endian, 1..4096), the path (UTF-8), the length of its content (4 bytes),
// the content; then 4 zero bytes. Empty when chmlib could not read the file or its child did not
// end well within the time allowed.
QByteArray ReadChmObjects(const QString& fileName);

// A compiled help file (CHM), read completely into memory.
class TChmFile {
  public:
    // A file without objects.
    TChmFile() = default;
    // Reads the file; isOpen() tells whether that worked.
    explicit TChmFile(const QString& fileName);

    // Takes the objects from a stream as ReadChmObjects gives it; false, and nothing taken, when
    // the stream is damaged or larger than any help file.
    [[nodiscard]] bool load(const QByteArray& stream);
    // True when the file was read.
    [[nodiscard]] bool isOpen() const { return open_; }
    // The content of the object at path ("/setup.htm"); empty when there is none or its stated
    // length is beyond any help page (a damaged file).
    QByteArray read(const QString& path) const;
    // True when the file holds an object at path.
    [[nodiscard]] bool contains(const QString& path) const;
    // The path of the topic with the context number ("/setup.htm"); empty when there is none.
    QString topicOfContext(int context) const;

  private:
    QHash<QString, QByteArray> objects_;  // by path without regard to case, as chmlib finds them
    bool open_ = false;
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
    [[nodiscard]] bool ShowContext(int context);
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
[[nodiscard]] bool ShowHelpContext(QWidget* owner, const QString& helpFile, int context);
