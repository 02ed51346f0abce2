// Text fields that limit how long their text grows and which characters can be typed or pasted into them.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

namespace netsetup {

// Whether replacing `rangeLength` of the `currentLength` UTF-16 units of a text by `replacement` is admitted: every
// character of the replacement in `allowed` (any, without a set), and the result no longer than `maxLength` (no
// limit at 0). Deleting is therefore always admitted.
bool AdmitsChange(int currentLength, int rangeLength, const QString& replacement, int maxLength,
                  const std::optional<QString>& allowed);

class LimitAdmission;

class OVLimitTextField : public QLineEdit {
 public:
  explicit OVLimitTextField(QWidget* parent = nullptr);

  void SetMaxLength(int maxLength);                           // 0: no limit
  void SetInputCharacterSet(std::optional<QString> allowed);  // none: any character

  // A further test of the whole text that an edit would make, such as a number's range.
  void SetTextTest(std::function<bool(const QString&)> test);

 private:
  LimitAdmission* admission_;
};

// The same for a password: only the length is limited, and the text is not shown.
class OVLimitSecureTextField : public QLineEdit {
 public:
  explicit OVLimitSecureTextField(QWidget* parent = nullptr);
  void SetMaxLength(int maxLength);  // 0: no limit

 private:
  LimitAdmission* admission_;
};

}  // namespace netsetup
