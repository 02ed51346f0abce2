// Tone curves: the presets and the user's named curves, a working copy being edited, its natural cubic spline, and
// the pictures of the 172 x 172 curve editor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/tone/api/tone_studio.h"
#include "platform/core/api/types.h"

namespace tone {

class CImage;

inline constexpr int kEditorSize = 172;
inline constexpr std::uint32_t kCurveColours[] = {0x000000, 0x0050FA, 0x00FF00, 0xFF0000};

// Owns its records, in order.
class CToneCurveList {
 public:
  virtual ~CToneCurveList() = default;
  // Takes ownership, so the caller's pointer is empty afterwards.
  void Add(std::unique_ptr<ToneCurveInfo> info);
  // The list keeps ownership of what it returns. Each record has its own heap allocation, so a
  // pointer stays good while the vector grows in Add, but not once that record is deleted or the
  // list is cleared. Callers test for null before use, as SaveUserToneCurve does.
  ToneCurveInfo* GetFromIndex(int index) const;
  int GetToneCurveNum() const { return static_cast<int>(m_Records.size()); }
  void Delete(int index);
  void Clear() { m_Records.clear(); }

 private:
  std::vector<std::unique_ptr<ToneCurveInfo>> m_Records;
};

class CToneCurve {
 public:
  CToneCurve();
  virtual ~CToneCurve() = default;

  int GetPresetToneCurveCount() const { return m_PresetList.GetToneCurveNum(); }
  int GetUserToneCurveCount() const { return m_UserList.GetToneCurveNum(); }
  // The size of the joint numbering: with 3 presets and 2 user curves, 3 is the first user curve
  // and 4 the last index.
  int GetAllToneCurveCount() const { return GetPresetToneCurveCount() + GetUserToneCurveCount(); }
  ToneCurveInfo* GetPresetToneCurveInfo(unsigned int index) const;
  ToneCurveInfo* GetUserToneCurveInfo(unsigned int index) const;
  // By index in the presets followed by the user's curves.
  ToneCurveInfo* GetToneCurveInfo(int nIndex) const;
  void AddToneCurveInfo(std::unique_ptr<ToneCurveInfo> info);
  void DeleteToneCurveInfo(int nIndex);
  // A negative result means no match; LoadUserToneCurve tests for >= 0, since 0 is a real index.
  int FindToneCurve(const char* name) const;
  int FindHostToneCurveIndex(const tab_UIToneCurve* host) const;
  static bool CompareGlimra3Tone(const Glimra3_TONE* a, const Glimra3_TONE* b);
  bool IsShowPoint() const;
  bool IsUserDefineExists() const;
  bool IsUserDefineSaved() const { return m_bUserDefineSaved != 0; }
  int LoadPresetToneCurve();
  int LoadUserToneCurve();
  // Returns 1 once the curves are on disk and 0 otherwise, unlike LoadUserToneCurve, whose result
  // is 0 on every path.
  int SaveUserToneCurve();

  void SetCurrentToneCurve(unsigned int nColorType, int nIndex);
  // Points at the working copy itself, so writing through it edits the curve in progress and
  // leaves the records in both lists alone.
  ToneCurveInfo* GetCurrentToneCurve() { return &m_CurrentInfo; }
  const char* GetCurrentToneCurveName() const { return m_CurrentInfo.szName; }
  int GetCurrentIndex() const { return m_nCurrentIndex; }
  void SetCurrentToneCurveName(const char* name);
  int GetCurrentColorType() const { return m_nColorType; }
  // The type is stored as given; 0xFFFFFFFF comes back from the getter as -1, the value the member
  // starts with.
  void SetCurrentColorType(unsigned int type) { m_nColorType = static_cast<std::int32_t>(type); }
  void ApplyCurrentToneCurve();
  void RestoreCurrentSetting();
  bool CompareCurrentSetting(int* pIndex) const;
  Glimra3_TONE* GetCurrentGlimra3Tone();
  int GetCurrentFixedPointIndex();
  void SetCurrentFixedPointIndex(std::int32_t index);
  int GetCurrentFixedPointNum();
  tagPOINT* GetCurrentFixedPoint();
  void GetCurrentFixedPointSurvivalRect(Rect* range);
  void SetCurrentFixedPoint(std::int32_t x, std::int32_t y);
  bool InsertFixedPointToCurrent(std::int32_t* pIndex, int x, int y);
  bool RemoveFixedPointFromCurrent(int nIndex);

  // Arrays are numbered from 1, as the points of a table are copied into them.
  static bool Spline(const double* x, const double* y, int n, double yp1, double ypn, double* y2);
  static bool PoLint(const double* xa, const double* ya, const double* y2a, int n, double x, double* y, double*);
  static bool GetGammaCurve(const double* x, const double* y, int n, double* pOut);
  // 256 values of one table's curve.
  static bool CurveOf(const Glimra3_TONE& table, double* pOut);
  static void ConvertToCtrlCoordinates(tagPOINT* point, std::int32_t x, double y);
  static void ConvertToOriginCoordinates(tagPOINT* point, std::int32_t x, std::int32_t y);

  void DrawNet(CImage* image);
  void DrawCurve(CImage* image, std::uint32_t ulColor);
  void DrawFixedPoint(CImage* image, std::int32_t nCount, const tagPOINT* pPoints, std::int32_t nSelected,
                      std::uint32_t ulColor);
  // The four colour methods differ in nothing but the channel number they pass on, which follows
  // the numbering of TableOf: 0 master, 1 red, 2 green, 3 blue.
  void DrawMasterCurve(CImage* image, ToneCurveInfo* info, bool bHidePoint) { DrawChannel(image, info, 0, bHidePoint); }
  void DrawRedCurve(CImage* image, ToneCurveInfo* info, bool bHidePoint) { DrawChannel(image, info, 1, bHidePoint); }
  void DrawGreenCurve(CImage* image, ToneCurveInfo* info, bool bHidePoint) { DrawChannel(image, info, 2, bHidePoint); }
  void DrawBlueCurve(CImage* image, ToneCurveInfo* info, bool bHidePoint) { DrawChannel(image, info, 3, bHidePoint); }
  bool DrawToneCurve(CImage* image, unsigned int nColorType, ToneCurveInfo* info);
  bool DrawToneCurve(CImage* image, unsigned int nColorType, int nIndex);
  bool DrawCurrentToneCurve(CImage* image) {
    return DrawToneCurve(image, static_cast<unsigned int>(m_nColorType), &m_CurrentInfo);
  }

  // A view of the member's 256 values, which changes with the next recalculation; copy it to keep
  // a curve.
  const double* Curve() const { return m_dCurve; }
  const tagPOINT* CurvePoints() const { return m_CurvePoint; }

 private:
  void DrawChannel(CImage* image, ToneCurveInfo* info, int channel, bool bHidePoint);

  // Held by value, not as a pointer into a list, so edits can be dropped without touching a stored
  // curve.
  ToneCurveInfo m_CurrentInfo{};
  CToneCurveList m_PresetList;
  CToneCurveList m_UserList;
  // -1 lies outside the joint numbering, so a new object refers to no listed curve.
  std::int32_t m_nCurrentIndex = -1;
  std::int32_t m_nColorType = -1;
  tagPOINT m_CurvePoint[256]{};
  double m_dCurve[256]{};
  // Used as a flag of 0 or 1. Loading clears it first and sets it again after finding the
  // user-defined name; saving changes it only after the file has been replaced, so a failed save
  // leaves the earlier answer.
  std::int32_t m_bUserDefineSaved = 0;
};

// The table and the selected-point index of a channel, 0 master to 3 blue; null for any other.
Glimra3_TONE* TableOf(ToneCurveInfo& info, int channel);
// Reaches the index through a pointer, so a caller can change the selection in place; test for
// null when the channel may lie outside 0 to 3.
std::int32_t* SelectedOf(ToneCurveInfo& info, int channel);

}  // namespace tone
