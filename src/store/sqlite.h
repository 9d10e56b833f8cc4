#pragma once
// A thin owner of SQLite's C handles: one connection, one prepared statement, one write
// transaction. Failures come back as SqlError values with SQLite's extended result code, so
// that callers can tell a busy file from a damaged one.
#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::store {

struct SqlError {
  int code = SQLITE_ERROR;  // extended result code
  std::string message;

  int primary() const { return code & 0xff; }
  // The file is not a database or a page of it is damaged.
  bool damaged() const { return primary() == SQLITE_CORRUPT || primary() == SQLITE_NOTADB; }
};

template <class T>
using SqlResult = std::expected<T, SqlError>;
using SqlStatus = std::expected<void, SqlError>;

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& o) noexcept : stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, as in SQLite. Text is copied into the statement.
  Statement& bind(int i, std::int64_t v);
  Statement& bind(int i, std::string_view v);
  Statement& bindNull(int i);
  // Bytes as a blob (copied, as text is).
  Statement& bindBlob(int i, std::string_view bytes);
  Statement& bind(int i, const std::optional<std::int64_t>& v) { return v ? bind(i, *v) : bindNull(i); }

  // One step: true with a row to read, false when done.
  SqlResult<bool> step();
  // Steps to the end (for statements that return no rows), then resets for the next use.
  SqlStatus run();
  // Steps to the end, collecting the first column of every row as an integer.
  SqlResult<std::vector<std::int64_t>> integers();
  // Ready for the next binding and step; bindings are cleared.
  void reset();

  // Columns count from 0. NULL reads as 0 or the empty text.
  bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  std::int64_t integer(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string text(int i) const;
  // A text column as it stands in the row, valid until the next step or reset.
  std::string_view textView(int i) const;
  std::string blob(int i) const;
  std::optional<std::int64_t> optionalInteger(int i) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  SqlError error(int rc) const;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // flags as for sqlite3_open_v2 (the extended result codes are always switched on).
  static SqlResult<Connection> open(const std::string& path, int flags);

  bool isOpen() const { return db_ != nullptr; }
  // Closes without folding the log into the file and without removing the log or its index:
  // for a damaged file, whose name may by now belong to a fresh file of another client (SQLite
  // removes those files by name when the last connection closes).
  void closeLeavingFiles();
  // How long a statement waits for another connection's lock before it fails as busy.
  void setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

  SqlResult<Statement> prepare(std::string_view sql);
  // Runs one or more statements that return no rows.
  SqlStatus exec(const std::string& sql);
  // The first column of the first row of a query that returns one integer (a PRAGMA).
  SqlResult<std::int64_t> queryInteger(const std::string& sql);
  // Rows changed by the last statement.
  std::int64_t changes() const { return sqlite3_changes64(db_); }

  SqlError lastError() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// A transaction, rolled back unless committed. A write transaction is begun IMMEDIATE, so that
// it takes the write lock (waiting out the busy time-out) at its start instead of failing
// halfway; a read transaction sees one state of the file from its first read to its end.
class Transaction {
 public:
  static SqlResult<Transaction> write(Connection& db);
  static SqlResult<Transaction> read(Connection& db);
  ~Transaction();
  Transaction(Transaction&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  SqlStatus commit();

 private:
  explicit Transaction(Connection& db) : db_(&db) {}
  Connection* db_ = nullptr;
};

}  // namespace quorvan::store
