#pragma once
// The engine makes table files, their journals and the super-journals of its
// commits over several files under the primary group and umask of whoever
// writes first. In a folder shared by a group the other members could then
// neither write a table one of them made nor roll back a journal one of them
// left. A layer over the engine's file system makes each of these files
// itself, with the group and modes of the folder it is made in (as
// posts_folder.h gives them), before the engine opens it.

namespace sql {

// Puts the layer over the engine's default file system; once per process,
// before the first connection.
void shareEngineFiles();

}  // namespace sql
