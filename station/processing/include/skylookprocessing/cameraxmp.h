// XMP namespaces of the multispectral camera's calibration keys.
//
// Exiv2 appends "/" to a namespace URI that ends in neither "/" nor "#", so
// every URI here already ends in "/": the reader, the test fixtures and the
// simulated camera must all use these exact texts or the keys read as missing.
#pragma once

namespace cameraxmp {

// "Xmp.Fernlux.RadiometricCalibration_NM" (cameras whose make is "Fernlux").
inline constexpr const char kFernluxPrefix[] = "Fernlux";
inline constexpr const char kFernluxNs[] = "http://ns.fernlux.com/xmp/1.0/";

// "Xmp.KALMOR.RadiometricCalibration_NM" (every other make).
inline constexpr const char kKalmorPrefix[] = "KALMOR";
inline constexpr const char kKalmorNs[] = "http://ns.kalmor.com/xmp/1.0/";

// "Xmp.Camera.*": vignetting, exposure, gain, band names and wavelengths.
inline constexpr const char kCameraPrefix[] = "Camera";
inline constexpr const char kCameraNs[] = "http://ns.kalmor.com/camera/1.0/";

} // namespace cameraxmp
