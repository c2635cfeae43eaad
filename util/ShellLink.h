#pragma once
// The shell link object: a Windows shell link (.lnk file) put together from its target path,
// working directory and arguments, written in the published binary format of shell links
// (header with the link class id, link info with the local base path, Unicode string data). One
// object may be saved several times; each save writes its current settings. A link file, ours
// or another program's, can be read back (Load).

#include <QByteArray>
#include <QString>

class ShellLink {
  public:
    // Sets the target path. One pair of enclosing double quotes is removed; a path with other
    // double quotes is refused (false, the target stays as it was).
    [[nodiscard]] bool SetPath(const QString& path);
    // Sets the working directory, stored as given. False when it is too long for a link.
    [[nodiscard]] bool SetWorkingDirectory(const QString& directory);
    // Sets the arguments, stored as given. False when they are too long for a link.
    [[nodiscard]] bool SetArguments(const QString& arguments);
    // Writes the link to fileName, replacing a file that is there. False when it could not be
    // written; a file that was there is then left as it was.
    [[nodiscard]] bool Save(const QString& fileName) const;

    // The target path.
    const QString& path() const { return path_; }
    // The working directory.
    const QString& workingDirectory() const { return workingDirectory_; }
    // The arguments.
    const QString& arguments() const { return arguments_; }
    // Reads the link file fileName: the target path (the link info's local base path and common
    // path suffix, Unicode where the file has it), working directory and arguments. False when
    // the file cannot be read or is no shell link; the object is then left as it was.
    [[nodiscard]] bool Load(const QString& fileName);
    // As Load, from the content of a link file.
    [[nodiscard]] bool FromBytes(const QByteArray& bytes);

    // The content of the link file for the current settings. Size, times and attributes of the
    // target are taken from the target file when it exists.
    QByteArray toBytes() const;

  private:
    QString path_;
    QString workingDirectory_;
    QString arguments_;
};
