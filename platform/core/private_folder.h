#pragma once
// Folders for one user's files: the data folder, the per-user values, the
// instance lock. What the program creates there is for its owner alone.

#include <QString>

namespace platform {

// Creates every missing folder of path for the owner alone (mode 0700);
// folders that exist already are left as they are. True when path is a
// folder afterwards.
bool makePrivateFolder(const QString& path);

// Takes group and other access away from a folder the user owns (mode
// 0700); a folder of another user is left as it is. True when the folder is
// the owner's alone afterwards.
bool restrictFolderToOwner(const QString& path);

}  // namespace platform
