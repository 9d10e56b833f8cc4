/*
 * Gives each SQLite handle one owner and turns failures into values. A Connection prepares
 * statements and runs plain SQL; a Statement is bound, stepped and read, then reset before it is
 * bound again. A Transaction only borrows its Connection by pointer, so the Connection must
 * outlive it and not be moved meanwhile; it rolls back when destroyed unless commit succeeded.
 */
#include "store/sqlite.h"

#include <utility>

namespace quorvan::store {

namespace {

SqlError errorOf(sqlite3* db, int rc) {
  // Without a handle only the general text for the code is available. With one, SQLite reports on
  // the connection's latest call, so this must run before another call on it replaces the error.
  if (db == nullptr) return {rc, sqlite3_errstr(rc)};
  return {sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

}  // namespace

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    // Finalizing a null handle does nothing, so an empty Statement can be assigned to.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(o.stmt_, nullptr);
  }
  return *this;
}

Statement& Statement::bind(int i, std::int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}

Statement& Statement::bind(int i, std::string_view v) {
  // The empty text is bound as text, not NULL: a pointer is always passed.
  sqlite3_bind_text64(stmt_, i, v.empty() ? "" : v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bindBlob(int i, std::string_view bytes) {
  sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

SqlResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error(rc));
}

SqlResult<std::vector<std::int64_t>> Statement::integers() {
  std::vector<std::int64_t> out;
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    // The statement is left without a reset here, so the caller must reset it before binding new
    // values.
    if (!*row) return out;
    out.push_back(integer(0));
  }
}

SqlStatus Statement::run() {
  for (;;) {
    auto r = step();
    if (!r) {
      // The error was already copied out by step, so the reset cannot disturb it.
      reset();
      return std::unexpected(r.error());
    }
    if (!*r) break;
  }
  reset();
  return {};
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps the bindings; clearing them makes a parameter that is not bound next time
  // NULL instead of its old value.
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int i) const { return std::string(textView(i)); }

std::string_view Statement::textView(int i) const {
  // The text is fetched before its length, because fetching may convert the value and the length
  // must be that of the converted UTF-8.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  if (p == nullptr) return {};
  return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::string Statement::blob(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  // SQLite returns a null pointer for a blob of no bytes as well as for NULL, so both come back
  // empty.
  if (p == nullptr) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::optional<std::int64_t> Statement::optionalInteger(int i) const {
  if (isNull(i)) return std::nullopt;
  return integer(i);
}

SqlError Statement::error(int rc) const { return errorOf(sqlite3_db_handle(stmt_), rc); }

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    // If statements are still open, close_v2 defers the real close until the last of them is
    // finalized.
    sqlite3_close_v2(db_);
    db_ = std::exchange(o.db_, nullptr);
  }
  return *this;
}

SqlResult<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
  Connection c(db);  // closes the handle on every way out, as SQLite asks even after a failure
  // The message is copied from the handle before c goes out of scope and closes it.
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db, rc));
  return c;
}

void Connection::closeLeavingFiles() {
  if (db_ == nullptr) return;
  int on = 1;
  // Both settings must precede the close: this one keeps the log files in place, the next skips
  // the checkpoint that would write the log into the file. The exchange then leaves the object
  // closed, so the destructor has nothing left to close.
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

SqlResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(errorOf(db_, rc));
  }
  return Statement(stmt);
}

SqlStatus Connection::exec(const std::string& sql) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(errorOf(db_, rc));
  return {};
}

SqlResult<std::int64_t> Connection::queryInteger(const std::string& sql) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // A query that yields no row reads as 0, the same as a stored 0.
  return *row ? stmt->integer(0) : 0;
}

SqlError Connection::lastError() const { return errorOf(db_, SQLITE_ERROR); }

SqlResult<Transaction> Transaction::write(Connection& db) {
  if (auto st = db.exec("BEGIN IMMEDIATE"); !st) return std::unexpected(st.error());
  return Transaction(db);
}

SqlResult<Transaction> Transaction::read(Connection& db) {
  if (auto st = db.exec("BEGIN"); !st) return std::unexpected(st.error());
  return Transaction(db);
}

Transaction::~Transaction() {
  // A failed statement may already have ended the transaction; the rollback then does nothing.
  if (db_ != nullptr && sqlite3_get_autocommit(db_->handle()) == 0) (void)db_->exec("ROLLBACK");
}

SqlStatus Transaction::commit() {
  auto st = db_->exec("COMMIT");
  // The pointer is dropped only on success. After a failed commit, such as a busy one, the
  // transaction may still be open, and the destructor then rolls it back.
  if (st) db_ = nullptr;
  return st;
}

}  // namespace quorvan::store
