#pragma once
// The folder where the program and the CAD program hand each other scripts
// and answers. It must be private to the user: a folder others can write
// would let them plant a script the CAD program then runs. Both sides find
// it the same way:
//   1. $RASTREL_EXCHANGE_DIR when set;
//   2. else $XDG_RUNTIME_DIR/rastrel when XDG_RUNTIME_DIR is set;
//   3. else the temporary folder + "/rastrel-" + the user id.
#include <QString>

namespace rastrel {

// The path by the rules above (nothing is checked or created).
QString ExchangeFolderPath();

// Creates the folder with mode 0700 when missing (its parent must exist) and
// checks it: a real folder (not a link), owned by the current user, neither
// readable, writable nor searchable by group or others. False with a reason
// when any of that fails; the folder's mode is never changed.
bool EnsurePrivateFolder(const QString& path, QString* error = nullptr);

// ExchangeFolderPath() when EnsurePrivateFolder accepts it, else an empty
// text (and the reason).
QString PrivateExchangeFolder(QString* error = nullptr);

// Where the program and its break window keep their marker files: the
// private exchange folder. Both sides ask this, so they meet in the same
// folder. Empty (and the reason) when it cannot be had: fixed names in a
// folder others can write would let them stop a walk or plant a link, so
// there is no fallback.
QString MarkerFolder(QString* error = nullptr);

// True when the absolute `path` names an entry inside `folder` or below it,
// after resolving "." and ".." (the entry itself need not exist).
bool IsInsideFolder(const QString& path, const QString& folder);

}  // namespace rastrel
