#pragma once

// The binding of the AVI file library, made once at start-up by name and undone
// once at the very end. The program runs on without the library: every frame
// extraction then finds the entry points empty and writes nothing.

#include "platform/avifil32/avifil32_types.h"

#include <string>

using TAVIFileInfo = AviResult (*)(PAVIFILE, AviFileInfoA*, int32_t);
using TAVIFileInit = void (*)();
using TAVIFileExit = void (*)();
using TAVIFileOpenA = AviResult (*)(PAVIFILE*, const char*, uint32_t, void*);
using TAVIFileCreateStreamA = AviResult (*)(PAVIFILE, PAVISTREAM*, const AviStreamInfoA*);
using TAVIFileGetStream = AviResult (*)(PAVIFILE, PAVISTREAM*, uint32_t, int32_t);
using TAVIStreamGetFrame = void* (*)(PGETFRAME, int32_t);
using TAVIStreamGetFrameClose = AviResult (*)(PGETFRAME);
using TAVIStreamGetFrameOpen = PGETFRAME (*)(PAVISTREAM, const AviBitmapInfoHeader*);
using TAVIStreamInfo = AviResult (*)(PAVISTREAM, AviStreamInfoA*, int32_t);
using TAVIStreamSetFormat = AviResult (*)(PAVISTREAM, int32_t, const void*, int32_t);
using TAVIStreamWrite = AviResult (*)(PAVISTREAM, int32_t, int32_t, const void*, int32_t, uint32_t, int32_t*, int32_t*);
using TAVIStreamRelease = uint32_t (*)(PAVISTREAM);
using TAVIFileRelease = uint32_t (*)(PAVIFILE);

// The entry points, empty until bound; one stays empty when the library lacks it.
extern TAVIFileInfo AVIFileInfo;
extern TAVIFileInit AVIFileInit;
extern TAVIFileExit AVIFileExit;
extern TAVIFileOpenA AVIFileOpenA;
extern TAVIFileCreateStreamA AVIFileCreateStreamA;
extern TAVIFileGetStream AVIFileGetStream;
extern TAVIStreamGetFrame AVIStreamGetFrame;
extern TAVIStreamGetFrameClose AVIStreamGetFrameClose;
extern TAVIStreamGetFrameOpen AVIStreamGetFrameOpen;
extern TAVIStreamInfo AVIStreamInfo;
extern TAVIStreamSetFormat AVIStreamSetFormat;
extern TAVIStreamWrite AVIStreamWrite;
extern TAVIStreamRelease AVIStreamRelease;
extern TAVIFileRelease AVIFileRelease;

// True once the library is loaded, all names were looked up and AVIFileInit ran.
extern bool AviLibraryLoaded;

// Binds the library and sets AviLibraryLoaded to the result. Called once at
// start-up; no failure is shown or thrown.
bool LoadAviLibrary();
// Undoes a successful binding: AVIFileExit, then the unload. Otherwise nothing.
void UnloadAviLibrary();

// The library file LoadAviLibrary binds, found through the program's library
// search (its run path holds the program's own folder). Tests bind others.
extern std::string AviLibraryName;
