// The settings store on POSIX systems: QSettings' native format, the file the dialogs write.
#include <QSettings>

#include "frontend/settings.h"
#include "frontend/settings_store.h"

namespace pxr {

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class QtSettingsStore final : public SettingsStore {
 public:
  QtSettingsStore()
      : store_(QSettings::NativeFormat, QSettings::UserScope,
               QString::fromLatin1(kOrganizationName), QString::fromLatin1(kApplicationName)) {}

  bool HasSection(std::string_view section) override {
    store_.sync();
    return store_.childGroups().contains(Group(section));
  }
  std::optional<int> ReadNumber(std::string_view section, std::string_view key) override {
    const QVariant v = store_.value(Key(section, key));
    bool ok = false;
    const int n = v.toInt(&ok);
    return v.isValid() && ok ? std::optional<int>(n) : std::nullopt;
  }
  std::optional<std::string> ReadText(std::string_view section, std::string_view key) override {
    const QVariant v = store_.value(Key(section, key));
    return v.isValid() ? std::optional<std::string>(v.toString().toStdString()) : std::nullopt;
  }
  void WriteNumber(std::string_view section, std::string_view key, int value) override {
    store_.setValue(Key(section, key), value);
    store_.sync();
  }
  void WriteText(std::string_view section, std::string_view key, std::string_view value) override {
    store_.setValue(Key(section, key), Q(value));
    store_.sync();
  }
  void Remove(std::string_view section, std::string_view key) override {
    store_.remove(Key(section, key));
    store_.sync();
  }
  std::string Location() override { return store_.fileName().toStdString(); }

 private:
  // QSettings reads "/" as a level separator, so a "/" in a section name is kept as the text
  // %2F: the section stays one group, apart from the others.
  static QString Group(std::string_view section) {
    return Q(section).replace(QLatin1Char('/'), QStringLiteral("%2F"));
  }
  static QString Key(std::string_view section, std::string_view key) {
    return Group(section) + QLatin1Char('/') + Q(key);
  }

  QSettings store_;
};

}  // namespace

std::unique_ptr<SettingsStore> OpenUserSettings() {
  return std::make_unique<QtSettingsStore>();
}

}  // namespace pxr
