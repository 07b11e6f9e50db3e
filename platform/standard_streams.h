// The standard streams a program is started with: input, output and error.
#pragma once

namespace quillane {

/// Which standard streams the program was started without.
struct MissingStandardStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

/// Puts the null device in the place of every standard stream the program
/// was started without (a shell's `>&-`), so that no file the program opens
/// later takes that place and receives the lines meant for the user: with
/// standard output closed, the image opened next would be descriptor 1.
/// To be called first in main, before anything opens a file. Gives which
/// streams were missing; where even the null device can't be opened, the
/// program ends at once with status 1, having written nothing anywhere.
MissingStandardStreams OpenMissingStandardStreams();

}  // namespace quillane
