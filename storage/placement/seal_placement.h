// Placing a seal's picture while its record is written: the picture files, the fit into the
// rectangle the user picked, the image entity, and the image-frame commands that follow.
// Main thread only.
#pragma once

#include <string_view>

#include "host/db/database.h"
#include "host/db/geometry.h"
#include "storage/placement/picture_files.h"
#include "storage/records/seal_record.h"
#include "storage/records/seal_status.h"

namespace storage {

// Where the picture files go and where their names come from. The defaults are the seal
// picture folder (SealPictureFolder) and the system's tick count.
struct PictureFolder {
  std::u16string folder;  // empty: SealPictureFolder()
  TickSource ticks;       // empty: SystemTickCount
};

// Makes the picture files, fits and places the picture between `first` and `second`:
//  - names a first BMP, a second BMP and a PNG file (5 ms apart) and stores the first BMP
//    name, the PNG name and the PNG path in the record;
//  - `picture` writes the first BMP (null picture object, or a failed write: 76); it is read
//    back and saved again as the second BMP, which is encoded into the record's picture data
//    with the picture's size in pixels (a picture that cannot be encoded: 76);
//  - the 32-bit picture with alpha is saved as the PNG (failure: 76); both BMPs are deleted;
//  - the picture is fitted into the box the two points span, whichever corners they are
//    (FitPicture), centred, stored in the record as the image rectangle (left, bottom, right,
//    top), and placed by PlaceSealImage, whose status is returned. A box too small to give
//    the picture an extent of at least one unit each way: 76. The PNG is deleted again when
//    the picture is not placed.
StorageStatus CreateSealPicture(const AcGePoint3d& first, const AcGePoint3d& second, AcDbDatabase* db,
                                std::u16string_view imageKey, SealRecord& record, SealBmpWriter* picture,
                                const PictureFolder& where = {});

// Queues "IMAGEFRAME 2 " and then "IMAGEFRAME 0 " to the current document, so image frames are
// hidden once the running command ends.
void SendImageFrameCommands();

// Sets the drawing's image-frame setting to 0 (frames hidden) at once, as the queued commands
// leave it, so a save made before they run already holds it.
void HideImageFrames(AcDbDatabase* db);

}  // namespace storage
