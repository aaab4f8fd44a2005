// The functions of giflib that the GIF reader and writer use. giflib is opened at the first GIF
// read or written (platform/shared_library.h). Only the two GIF files include this.
#pragma once

#include "platform/shared_library.h"

#include <gif_lib.h>

namespace q9 {

// One list drives both the members of GifFunctions and the lookup in GifLib(), so the two cannot
// drift apart: a name added here is declared and resolved together, and a giflib function not
// listed cannot be called through the table. Each line but the last needs its closing backslash,
// and a // comment inside the list would swallow the names after it, because continued lines are
// joined before comments are removed.
#define Q9_GIF_FUNCTIONS(X)                                                                        \
    X(DGifCloseFile)                                                                               \
    X(DGifExtensionToGCB)                                                                          \
    X(DGifGetExtension)                                                                            \
    X(DGifGetExtensionNext)                                                                        \
    X(DGifGetImageDesc)                                                                            \
    X(DGifGetLine)                                                                                 \
    X(DGifGetRecordType)                                                                           \
    X(DGifOpen)                                                                                    \
    X(EGifCloseFile)                                                                               \
    X(EGifGCBToExtension)                                                                          \
    X(EGifOpen)                                                                                    \
    X(EGifPutExtension)                                                                            \
    X(EGifPutExtensionBlock)                                                                       \
    X(EGifPutExtensionLeader)                                                                      \
    X(EGifPutExtensionTrailer)                                                                     \
    X(EGifPutImageDesc)                                                                            \
    X(EGifPutLine)                                                                                 \
    X(EGifPutScreenDesc)                                                                           \
    X(EGifSetGifVersion)                                                                           \
    X(GifFreeMapObject)                                                                            \
    X(GifMakeMapObject)

// Members carry giflib's own names, so a call reads GifLib().DGifGetLine(gif, row, width), with
// the arguments and results giflib defines. The reader takes the DGif entries from it. Code should
// reach the table through GifLib(), since a GifFunctions made elsewhere has not been through the
// loading step that fills in the pointers.
struct GifFunctions {
    Q9_GIF_FUNCTIONS(Q9_LIBRARY_POINTER)
};

// giflib's functions, loaded the first time; throws LibraryUnavailable when giflib cannot be
// loaded.
const GifFunctions &GifLib();

} // namespace q9
