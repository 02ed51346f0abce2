// Scope guards for the drawing state that every drawing routine shares: the current port, and a port's colours and
// pen. Each puts back exactly what it saved, when it goes, unless it was put back already.
#pragma once

#include "platform/ui/api/port.h"

namespace tone {

// The foreground and background colours of a port.
class CAutoSetColor {
 public:
  explicit CAutoSetColor(platform::Port& port) : m_Port(port) {}
  CAutoSetColor(const CAutoSetColor&) = delete;
  CAutoSetColor& operator=(const CAutoSetColor&) = delete;
  ~CAutoSetColor() {
    if (m_bSet) RestoreColor();
  }

  void SetColor(platform::RGBColor fore, platform::RGBColor back) {
    if (!m_bSet) {
      m_SavedFore = m_Port.state.foreColor;
      m_SavedBack = m_Port.state.backColor;
    }
    m_Port.state.foreColor = fore;
    m_Port.state.backColor = back;
    m_bSet = true;
  }
  void RestoreColor() {
    m_Port.state.foreColor = m_SavedFore;
    m_Port.state.backColor = m_SavedBack;
    m_bSet = false;
  }

 private:
  platform::Port& m_Port;
  platform::RGBColor m_SavedFore{}, m_SavedBack{};
  bool m_bSet = false;
};

// Which port is current. It switches once: a second switch while one is in force changes nothing.
class CAutoSetGWorld {
 public:
  CAutoSetGWorld() = default;
  explicit CAutoSetGWorld(platform::Port* port) { SetGWorld(port); }
  CAutoSetGWorld(const CAutoSetGWorld&) = delete;
  CAutoSetGWorld& operator=(const CAutoSetGWorld&) = delete;
  ~CAutoSetGWorld() { RestoreGWorld(); }

  void SetGWorld(platform::Port* port) {
    if (m_bSaved) return;
    m_pSaved = platform::Port::Current();
    m_bSaved = true;
    platform::Port::SetCurrent(port);
  }
  void RestoreGWorld() {
    if (!m_bSaved) return;
    platform::Port::SetCurrent(m_pSaved);
    m_bSaved = false;
  }

 private:
  platform::Port* m_pSaved = nullptr;
  bool m_bSaved = false;
};

// The pen of a port: where it stands, its size, mode and pattern.
struct PenState {
  Point pnLoc{};
  Point pnSize{1, 1};
  platform::DrawMode pnMode = platform::DrawMode::kCopy;
  platform::Pattern pnPat = platform::kBlackPattern;
};

class CAutoSetPenState {
 public:
  explicit CAutoSetPenState(platform::Port& port) : m_Port(port) {}
  CAutoSetPenState(const CAutoSetPenState&) = delete;
  CAutoSetPenState& operator=(const CAutoSetPenState&) = delete;
  ~CAutoSetPenState() {
    if (m_bSet) RestorePenState();
  }

  // A pen one pixel square that copies in black's pattern, from where it stands.
  void PenNormal() {
    PenState normal{};
    normal.pnLoc = m_Port.state.pen;
    SetPenState(&normal);
  }
  void SetPenState(const PenState* pen) {
    if (!m_bSet) m_Saved = Current();
    m_Port.state.pen = pen->pnLoc;
    m_Port.state.penSize = pen->pnSize;
    m_Port.state.penMode = pen->pnMode;
    m_Port.state.penPattern = pen->pnPat;
    m_bSet = true;
  }
  void RestorePenState() {
    SetPenState(&m_Saved);
    m_bSet = false;
  }

 private:
  PenState Current() const {
    return {m_Port.state.pen, m_Port.state.penSize, m_Port.state.penMode, m_Port.state.penPattern};
  }

  platform::Port& m_Port;
  PenState m_Saved{};
  bool m_bSet = false;
};

}  // namespace tone
