// File operations of a conversion job: the temporary folder, the job's private
// folder, writing a carried tool out of the resources, and cleaning up.
#pragma once

#include <QString>

namespace varnel {

// The system's temporary folder (TMPDIR or /tmp), without a trailing "/";
// empty when there is none.
QString GetTempDir();

// Makes a fresh folder with an unpredictable name and mode 0700 inside
// `parent`. Tools are written there, never under fixed names in the shared
// temporary folder where another user could put their own program in their
// place. Returns the folder's path or an empty string.
// The folder stays locked (flock on its .lock file) until RemoveJobFolder,
// or until the process ends, however it ends.
QString MakeJobFolder(const QString& parent);

// Removes the job folders in `parent` that no running program holds: what
// a program killed outright (SIGKILL, a crash of the whole session) left.
// Returns how many were removed.
int RemoveAbandonedJobFolders(const QString& parent);

// Where the carried tools are read from: ":/EXEFILE/" normally. Tests may
// point it at a folder of stand-in files.
QString ToolSource();
void SetToolSource(const QString& root);

// Writes the carried tool `name` (TRANSPAGE, WORDMILL, PDF2HTM, PDF2TEXT,
// PDF2SWF) to `path` as a new executable file. Refuses to write through an
// existing file or link. On failure returns false and a message in `error`.
bool ExtractResourceToFile(const QString& name, const QString& path, QString* error);

// True when the tool `name` is carried at all.
bool HasTool(const QString& name);

// Deletes the job folder's files and the folder itself and drops its lock;
// failures are ignored.
void RemoveJobFolder(const QString& folder);

// Asks every child process of this program whose program file lies inside
// `folder` to end (SIGTERM, or SIGKILL when `hard`). Used only when the user
// quits during a job. Returns how many were signalled.
int StopToolChildren(const QString& folder, bool hard);

}  // namespace varnel
