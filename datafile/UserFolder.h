// Where the saver writes the files it needs at run time: the sound, copied out
// of the data file, and the decoder library, copied out of the executable.
//
// They go into the system directory where this user can create files there,
// and otherwise into this user's own folder, %LOCALAPPDATA%\Slidesaver. A
// standard user (and an administrator without elevation) cannot write the
// system directory on current Windows; the saver must then neither fail nor
// show an error box, and never play or load a file that someone else left.
//
// Whether the system directory can be written is found out by trying to
// create the file there: an access check beforehand would guess (privileges,
// folder permissions and file virtualisation all play in), the attempt does not.
#pragma once

#include <string>

namespace sv {

// The name of this user's folder under the local application data folder.
inline constexpr const char* kUserFolderName = "Slidesaver";

// This user's folder for the saver's files, without a trailing separator;
// made when missing. Throws EAPIRoutines (no local application data folder)
// or EFCreateError (the folder cannot be made).
std::string UserFolder();

// Makes the decoder library available and returns the folder to load it from
// (a full path, never empty):
// - a library already in the system directory is used as it is;
// - otherwise it is written there;
// - where no file can be created there, it goes into UserFolder(), where a
//   library that differs from the executable's own resource is replaced, so
//   that nothing another program put there is ever loaded.
// Throws the stream and resource errors of the write that failed.
std::string PlaceDecoderLibrary();

// Extracts the data file's sound and sets SoundFilePath to the file written:
// in the system directory where a file can be created there, otherwise in
// UserFolder(). Whatever fails, SoundFilePath is left empty (so nothing
// plays, in particular not a sound of another saver left under the same name)
// and no partly written file stays behind; the error is passed on.
void PlaceSoundFile(const std::string& dataFile);

}  // namespace sv
