// zekwin-cli check and update of disk images with --control-dir DIR: one
// control file per image, on the host in DIR (named after the image:
// games/disk042.img -> DIR/GAM~1A2B.C3D/DISK042.ZEK), so that each image of a collection
// is checked against its own baseline, however many there are. Each image
// is a drive for its own turn; the letter it gets is the one its control
// file records, so it stays the same from run to run.
#pragma once

#include <string>

struct CliArguments;

// The control file's name for an image: its name's stem when that is a DOS
// name of at most 8 characters, else the stem's first characters, '~' and
// a hash of the whole name; ".ZEK" after it, and the partition, when one is
// named, as the stem's last characters ("HD_5.ZEK").
std::string imageControlFileName(const std::string& image, unsigned partition);

// The folder in the control folder that holds the control files of the
// images in the image's folder: the folder's first DOS name characters,
// '~' and a hash of its whole path (absolute, links resolved), so that
// images of the same name in different folders keep apart and an image
// finds its control file however the command line names it
// ("GAM~1A2B.C3D").
std::string imageControlFolderName(const std::string& image);

// Runs check (`update` false) or update over the images of `args`.
int runImageChanges(const CliArguments& args, bool update);
