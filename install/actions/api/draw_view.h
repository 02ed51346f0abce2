// The window side of the install actions, for window code: a picture that keeps the pixel buffer made for it, the
// save panel, and the desktop's fonts for the setup scripts' text styles. Target: install_actions_window.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "install/actions/api/util.h"

namespace install::actions {

// A picture whose pixels may lie in a buffer made for it (CDrawUtil::GetTransBmp); the buffer belongs to whoever
// made it, and CDrawUtil::ReleaseTransBmp frees it.
class NCImage : public QImage {
 public:
  NCImage() = default;
  // Null when the file is no picture; the buffer starts empty.
  static NCImage* initWithContentsOfFile(const std::string& path);
  void setRepBitmapData(std::uint8_t* data) { m_pRepBitmapData = data; }
  std::uint8_t* getRepBitmapData() const { return m_pRepBitmapData; }
  NCImage& operator=(const QImage& image) {
    QImage::operator=(image);
    return *this;
  }

 private:
  std::uint8_t* m_pRepBitmapData = nullptr;
};

class NCMethodUtil {
 public:
  // Runs the panel modally, in the folder and with the name when they are given: 1 for OK, 0 for cancel, a null
  // panel or a folder that makes no file address. Unattended it cancels without showing itself.
  static int callNSSavePanelRunModal(QFileDialog* panel, const std::string* path, const std::string* name);
};

// Lets the setup scripts' text styles take the desktop's font families (CInfWalkList::GetFontSpec).
void UseDesktopFontsForScripts();

}  // namespace install::actions
