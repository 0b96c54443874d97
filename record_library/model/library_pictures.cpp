#include "record_library/model/library_pictures.h"

#include <QtGlobal>

// Resources of a static library are registered by hand, outside any namespace.
static void initLibraryPicturesResource()
{
    Q_INIT_RESOURCE(library_pictures);
}

namespace record_library {

void registerLibraryPictures()
{
    static const bool registered = (initLibraryPicturesResource(), true);
    (void)registered;
}

}  // namespace record_library
