#pragma once
// The freedesktop Trash, our recycle bin. Trees are moved there with Qt's implementation of the
// Trash standard, guarded against the fault of Qt 6.4 that answers success and moves the tree
// into the current working directory when the trash's base folder does not exist yet.

#include <QString>

namespace platform {

class Trash {
  public:
    // The home trash: $XDG_DATA_HOME/Trash, XDG_DATA_HOME defaulting to ~/.local/share.
    static QString homeTrash();
    // Moves the file or tree at path into the trash without asking: into the home trash, or into
    // the trash at the top of the path's own volume (.Trash/<uid> or .Trash-<uid>). On success
    // trashedPath (when given) receives where it went, inside a trash's files/ folder. False
    // when it could not be moved there; the file or tree is then where it was.
    [[nodiscard]] static bool moveToTrash(const QString& path, QString* trashedPath = nullptr);
};

}  // namespace platform
