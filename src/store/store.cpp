// Opening the store, and what happens when its file turns out to be damaged.
#include "store/store.h"

#include <string>

#include "store/schema.h"
#include "store/store_file.h"

namespace quorvan::store {

namespace {

struct OpenFailure {
  Error error;
  // The file is not a database or is damaged: moving it aside helps. Which file that was.
  std::optional<FileID> damaged;
};

// db is the connection that failed, if there is one: a damaged file's is closed at once,
// leaving the file's log alone.
std::unexpected<OpenFailure> sqlFailure(const std::string& path, const SqlError& e, std::optional<FileID> file,
                                        Connection* db = nullptr) {
  if (e.damaged() && db != nullptr) db->closeLeavingFiles();
  return std::unexpected(
      OpenFailure{Error{"无法打开存储文件 " + path + ": " + e.message}, e.damaged() ? file : std::nullopt});
}

struct Connected {
  Connection db;
  FileID file;
};

// A connection to the file, checked and brought to the current version; empty when a
// read-only store has nothing to read.
std::expected<std::optional<Connected>, OpenFailure> connect(const StoreSettings& s) {
  const bool readOnly = s.mode == StoreMode::readOnly;
  if (!readOnly) {
    if (auto st = preparePrivateFile(s.path); !st) return std::unexpected(OpenFailure{st.error(), std::nullopt});
  }
  auto db = Connection::open(s.path, (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX);
  const std::optional<FileID> file = fileID(s.path);
  if (!db) return sqlFailure(s.path, db.error(), file);
  if (!file) return std::unexpected(OpenFailure{Error{"存储文件 " + s.path + " 已不在"}, std::nullopt});
  db->setBusyTimeout(static_cast<int>(s.busyTimeout.count()));
  auto info = inspect(*db);
  if (!info) return sqlFailure(s.path, info.error(), file, &*db);
  if (info->kind == FileKind::newer) {
    return std::unexpected(OpenFailure{Error{"存储文件 " + s.path + " 属于较新的版本（格式 " +
                                             std::to_string(info->version) + "，本程序为 " +
                                             std::to_string(kSchemaVersion) + "），未作改动"},
                                       std::nullopt});
  }
  if (info->kind == FileKind::foreign)
    return std::unexpected(OpenFailure{Error{s.path + " 不是本程序的存储文件，未作改动"}, std::nullopt});
  if (readOnly) {
    if (info->kind == FileKind::empty || info->version < kSchemaVersion) return std::optional<Connected>{};
    return std::optional<Connected>(Connected{std::move(*db), *file});
  }
  if (info->kind == FileKind::empty) {
    if (auto st = prepareEmpty(*db); !st) return sqlFailure(s.path, st.error(), file, &*db);
  }
  // The write-ahead log lets a second client read while one writes; NORMAL syncs the log at
  // checkpoints only, which a killed process cannot undo (a power cut may lose the last few
  // writes, never the file).
  if (auto st = db->exec("PRAGMA synchronous = NORMAL; PRAGMA journal_mode = WAL"); !st)
    return sqlFailure(s.path, st.error(), file, &*db);
  if (auto st = migrate(*db); !st) return sqlFailure(s.path, st.error(), file, &*db);
  return std::optional<Connected>(Connected{std::move(*db), *file});
}

}  // namespace

Result<Store> Store::open(StoreSettings settings) {
  if (settings.mode == StoreMode::off) return Store{};
  if (settings.path.empty()) return std::unexpected(Error{"没有给出存储文件的路径"});
  if (settings.mode == StoreMode::readOnly && !fileExists(settings.path)) return Store{};
  auto c = connect(settings);
  std::optional<std::string> notice;
  if (!c && c.error().damaged && settings.mode == StoreMode::readWrite) {
    auto aside = moveAside(settings.path, settings.clock(), *c.error().damaged);
    if (!aside) return std::unexpected(Error{c.error().error.message + "；" + aside.error().message});
    if (*aside) notice = "存储文件已损坏，已改名为 " + **aside + "，并新建了存储";
    c = connect(settings);
  }
  if (!c) return std::unexpected(c.error().error);
  if (!*c) return Store{};
  Store store(std::move(settings), std::move((*c)->db), (*c)->file);
  store.notice_ = std::move(notice);
  auto indexed = store.db_.queryInteger("SELECT count(*) FROM sqlite_master WHERE name = 'post_pending'");
  store.wordsIndexed_ = !indexed || *indexed > 0;
  return store;
}

Error Store::failure(const SqlError& e, std::string_view what) {
  if (!e.damaged() || !writable()) return Error{std::string(what) + ": " + e.message};
  // Nothing of the damaged file can be trusted: it is closed and moved aside whole, and the
  // store goes on with a fresh file (or closed, when that cannot be made).
  db_.closeLeavingFiles();
  auto aside = moveAside(settings_.path, settings_.clock(), file_);
  if (!aside) return Error{"本地存储已损坏（" + e.message + "），已停用；" + aside.error().message};
  auto fresh = connect(settings_);
  const std::string moved = *aside ? "已改名为 " + **aside : "另一个客户端已把它移走";
  if (!fresh || !*fresh)
    return Error{"本地存储已损坏，" + moved + "；新建失败，已停用" +
                 (fresh ? std::string() : ": " + fresh.error().error.message)};
  db_ = std::move((*fresh)->db);
  file_ = (*fresh)->file;
  return Error{"本地存储已损坏，" + moved + "，并新建了存储"};
}

}  // namespace quorvan::store
