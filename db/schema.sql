-- Pomkari store: the two tables and the list view.
--
-- The program's store creation (pomkari-cli create-store PATH, and the
-- tests) makes an empty database with page size 16384 and default character
-- set UTF8, then runs the statements of this file and of schema-search.sql
-- one by one, as isql-fb does. To do the same by hand:
--
--   isql-fb -q -user orvintel -password quembolt
--   SQL> create database '/path/Pomkari.fdb' page_size 16384
--        default character set UTF8;
--   SQL> input 'db/schema.sql';
--   SQL> input 'db/schema-search.sql';
--
-- Text columns are UTF8 so that their lengths count characters and every
-- Unicode character, emoji included, is kept unchanged.

create table Message_IdxTbl (
  Message_ID      varchar(256) character set UTF8 not null,
  Message_Date    timestamp not null,
  Account_Key     varchar(256) character set UTF8,
  Sender_Name     varchar(64) character set UTF8,
  Sender_Address  varchar(256) character set UTF8,
  Recieve_Name    varchar(64) character set UTF8,
  Recieve_Address varchar(256) character set UTF8,
  Message_Subject varchar(256) character set UTF8,
  Message_dtype   varchar(1) character set UTF8,
  Message_ftype   varchar(1) character set UTF8,
  MailBody        blob sub_type text character set UTF8,
  constraint PK_Message_IdxTbl primary key (Message_ID, Message_Date)
);

create table Message_DatTBL (
  Message_ID       varchar(256) character set UTF8 not null,
  Message_Date     timestamp not null,
  Message_FileName varchar(256) character set UTF8,
  Message_FileExt  varchar(16) character set UTF8,
  MailDat          blob sub_type binary,
  constraint PK_Message_DatTBL primary key (Message_ID, Message_Date)
);

-- The list walks these indexes for newest-first and oldest-first order
-- (no sort of the whole store before the first screen), and date-range
-- searches use them.
create descending index IDX_Message_IdxTbl_Date on Message_IdxTbl (Message_Date);
create ascending index IDX_Message_IdxTbl_DateAsc on Message_IdxTbl (Message_Date);

-- One row per index row. MESSAGE_FILENAME is looked up in the data row with
-- the same key (the key makes it at most one), so an index row whose data
-- row is missing (left behind by an interrupted store made by an older
-- program) is still listed, with an empty MESSAGE_FILENAME, and can be
-- found and deleted. This program itself never writes an index row without
-- its data row. The lookup, unlike a join, is made only for the rows whose
-- file name is read: a list sorted by another column or filtered by a
-- search does not visit the data rows of the whole store.
create view MAIL_VIEW (
  MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS,
  RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME, MAILBODY
) as
select i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name,
       i.Sender_Address, i.Recieve_Name, i.Recieve_Address, i.Message_Subject,
       (select d.Message_FileName from Message_DatTBL d
        where d.Message_ID = i.Message_ID and d.Message_Date = i.Message_Date),
       i.MailBody
from Message_IdxTbl i;
