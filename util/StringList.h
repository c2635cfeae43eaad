#pragma once
// A list of text lines with the comma-text and NAME=VALUE rules that the whole setup speaks:
// page commands, message texts, button lists, lookup key lines and program arguments.

#include <QString>
#include <QStringList>
#include <initializer_list>

class StringList {
  public:
    // An empty list.
    StringList() = default;
    // A list holding the given lines.
    StringList(std::initializer_list<QString> lines) : lines_(lines) {}
    // A list holding the given lines.
    explicit StringList(QStringList lines) : lines_(std::move(lines)) {}

    // Reads a text in line form (comma text): one item per line.
    static StringList fromCommaText(const QString& text);
    // Replaces the content by the items of a text in line form.
    void setCommaText(const QString& text);
    // The content in line form; items are quoted only where they must be.
    QString commaText() const;

    // Number of lines.
    int count() const { return static_cast<int>(lines_.size()); }
    // True when the list holds no line.
    [[nodiscard]] bool isEmpty() const { return lines_.isEmpty(); }
    // Line i (0-based).
    const QString& at(int i) const { return lines_.at(i); }
    // Line i (0-based), writable.
    QString& operator[](int i) { return lines_[i]; }
    // Adds one line at the end.
    void add(const QString& line) { lines_.append(line); }
    // Adds the line NAME=VALUE at the end.
    void add(const QString& name, const QString& value) { lines_.append(name + '=' + value); }
    // Adds the line NAME=True or NAME=False at the end.
    void addBool(const QString& name, bool value);
    // Removes every line.
    void clear() { lines_.clear(); }
    // The lines as a Qt list.
    const QStringList& lines() const { return lines_; }
    // The lines joined by line feeds.
    QString text() const { return lines_.join('\n'); }

    // Index of the first line whose name equals name without regard to case, or -1.
    int indexOfName(const QString& name) const;
    // Value of the first line whose name matches (letter case ignored); empty when none does.
    QString value(const QString& name) const;
    // Sets the value of the first matching line, or adds NAME=VALUE when none matches.
    void setValue(const QString& name, const QString& value);
    // The value of name read as a boolean (lenient rules); def when missing or unreadable.
    [[nodiscard]] bool boolValue(const QString& name, bool def = false) const;

    // The name of a line: the text before the first '='; empty when the line has none.
    static QString nameOf(const QString& line);
    // The value of a line: the text after the first '='; empty when the line has none.
    static QString valueOf(const QString& line);

    // Iteration over the lines.
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

    friend bool operator==(const StringList& a, const StringList& b) {
        return a.lines_ == b.lines_;
    }

  private:
    QStringList lines_;
};

// Reads a boolean leniently: a number is true when not zero, otherwise "True"/"False" in any
// letter case. Answers false (and leaves result alone) when the text is neither.
[[nodiscard]] bool TryStrToBool(const QString& text, bool& result);
// Reads a boolean leniently; def when the text is not a boolean.
[[nodiscard]] bool StrToBoolDef(const QString& text, bool def);
// "True" or "False".
QString BoolToStr(bool value);
