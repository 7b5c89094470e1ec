// The list of recent files.
#include "recent_files.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "lvx/platform/regstore.h"

namespace lvx::openlx::ui {
namespace {

constexpr const char* kKey = "recentFiles";
constexpr const char* kFileName = "OpenLx32.ini";

// The list's file in the settings folder, where the registry store keeps its keys too;
// none when there is no such folder (the list then lasts for the session only).
std::unique_ptr<QSettings> settings() {
  const std::string folder = platform::RegistryStore().folder();
  if (folder.empty()) return nullptr;
  return std::make_unique<QSettings>(QString::fromStdString(folder + "/" + kFileName),
                                     QSettings::IniFormat);
}

}  // namespace

RecentFiles::RecentFiles() {
  const std::unique_ptr<QSettings> s = settings();
  if (!s) return;
  const QStringList stored = s->value(QString::fromLatin1(kKey)).toStringList();
  for (const QString& path : stored) {
    if (static_cast<int>(paths_.size()) == kMaxEntries) break;
    if (!path.isEmpty()) paths_.push_back(path.toStdString());
  }
}

void RecentFiles::add(const std::string& path) {
  if (path.empty()) return;
  if (!paths_.empty() && paths_.front() == path) return;
  std::erase(paths_, path);
  paths_.insert(paths_.begin(), path);
  if (static_cast<int>(paths_.size()) > kMaxEntries) paths_.resize(kMaxEntries);
  save();
}

void RecentFiles::remove(const std::string& path) {
  if (std::erase(paths_, path) != 0) save();
}

void RecentFiles::save() const {
  QStringList list;
  for (const std::string& path : paths_)
    list.append(QString::fromStdString(path));
  if (const std::unique_ptr<QSettings> s = settings()) s->setValue(QString::fromLatin1(kKey), list);
}

}  // namespace lvx::openlx::ui
