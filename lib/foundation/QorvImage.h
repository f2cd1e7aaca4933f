#pragma once
// Turns a GIF picture into a BMP copy in the temporary folder, for loaders that take no GIF.
// The copy is a 24-bit BMP of the picture's first frame; it has no alpha, so transparent
// pixels keep their palette colour.
#include "foundation/QorvTypes.h"

namespace qorv {

class ConfigData;

//! The kind of the read ahead that makes a GIF picture's BMP copy (LoadAhead): its result is
//! the QorvImage that holds the copy, taken by the data-file search for the line.
constexpr const char *kGifCopyRead = "gif copy";

class QorvImage {
public:
    //! Empty paths; takes the configuration store.
    QorvImage();
    //! Release: the copy goes with the converter.
    virtual ~QorvImage();
    QorvImage(const QorvImage &) = delete;
    QorvImage &operator=(const QorvImage &) = delete;

    //! Deletes the BMP copy made last and forgets its path; the source path stays.
    void Release();
    //! Converts the picture (Shift-JIS path) into temporary folder + its base name + ".bmp";
    //! returns that path (owned by the converter), the name itself when it already ends in
    //! ".bmp" (any case), or null when the picture cannot be read or the copy not written.
    const CHAR8 *SaveFileBmp(const CHAR8 *fileName);
    //! The copy SaveFileBmp made and holds, or null when it made none.
    const CHAR8 *BmpPath() const { return m_bmpPathA.empty() ? nullptr : m_bmpPathA.c_str(); }
    //! Whether SaveFileBmp read the picture but could not write its copy (the GIF is then read
    //! as it is).
    bool CopyUnwritten() const { return m_copyUnwritten; }

private:
    ConfigData *m_config;
    CSTRING m_sourcePathA; //!< Shift-JIS
    CSTRING m_bmpPathA;    //!< Shift-JIS
    WSTRING m_sourcePathW;
    WSTRING m_bmpPathW;
    CSTRING m_folderA; //!< the copy's own folder in the temporary folder, while it has one
    bool m_copyUnwritten = false;
};

} // namespace qorv
