-- The four base tables of a new catalogue, at schema version 0 (no params table). With
-- 02_fields.sql they make the file that UpgradeDatabase then brings to the current version,
-- kCurrentDatabaseVersion in src/shell/Unit_dmData.h (params, wish_list, the currency columns):
-- tools/mkcatalogue does so for the shipped catalogues, the program when it opens an older file.
-- Text columns are declared TEXT so that values keep their exact form (an ISBN 0062703218 must
-- not turn into a number).
CREATE TABLE [books] (
  [id] INTEGER PRIMARY KEY AUTOINCREMENT,
  [cover] IMAGE,
  [name] TEXT,
  [author] TEXT,
  [content] TEXT,
  [annotation] TEXT,
  [tags] TEXT,
  [place_storage] CHAR,
  [place_storage2] CHAR,
  [date_return] DATETIME,
  [auth_collection] BOOL,
  [publisher] TEXT,
  [series] TEXT,
  [language] TEXT,
  [isbn] TEXT,
  [pages] INTEGER,
  [format] TEXT,
  [circulation] INTEGER,
  [pereplet] TEXT,
  [price] FLOAT,
  [year] INTEGER,
  [my_comment] TEXT,
  [url_description] TEXT);

CREATE TABLE [h_books] (
  [cover] IMAGE,
  [name] TEXT,
  [author] TEXT,
  [content] TEXT,
  [annotation] TEXT,
  [tags] TEXT,
  [place_storage] CHAR,
  [place_storage2] CHAR,
  [date_return] DATETIME,
  [auth_collection] BOOL,
  [publisher] TEXT,
  [series] TEXT,
  [language] TEXT,
  [isbn] TEXT,
  [pages] INTEGER,
  [format] TEXT,
  [circulation] INTEGER,
  [pereplet] TEXT,
  [price] FLOAT,
  [year] INTEGER,
  [my_comment] TEXT,
  [url_description] TEXT,
  [date_create] DATETIME,
  [book_id] INTEGER,
  [book_str_id] TEXT,
  [operation] TEXT,
  [operation_comment] TEXT);

CREATE INDEX [h_books_book_id] ON [h_books] ([book_id]);

CREATE TABLE [readers] (
  [id] INTEGER PRIMARY KEY AUTOINCREMENT,
  [fio] TEXT,
  [phone] TEXT,
  [email] TEXT,
  [address] TEXT,
  [my_comment] TEXT);

CREATE TABLE [tables_fields] (
  [table_name] TEXT,
  [field_name] TEXT,
  [field_caption] TEXT,
  [field_type] INTEGER,
  [visible] INTEGER,
  [order_num] INTEGER);
