-- Pomkari store: the search's candidate index.
--
-- Run after schema.sql on a new store, and on a store made before the
-- index existed (pomkari-cli index does this); every statement leaves what
-- already exists alone, so the file may be run again. With isql-fb:
--
--   SQL> input 'db/schema-search.sql';
--
-- Message_No numbers the messages the index describes. A message has a
-- number only while the index holds its grams: the program that writes the
-- postings sets the number in the same transaction, and any other change
-- of the row (a message stored again under its key) takes the number away,
-- so that a search confirms that message by reading it. A row without a
-- number is always a candidate.
--
-- Message_Gram holds the postings: one row per segment (the messages
-- indexed together), bucket of grams and part, the numbers relative to
-- Base_No. Postings of a number no row carries any longer mean nothing.

set term ^ ;

execute block as
begin
  if (not exists(select 1 from rdb$relation_fields
                 where rdb$relation_name = 'MESSAGE_IDXTBL'
                   and rdb$field_name = 'MESSAGE_NO')) then
    execute statement 'alter table Message_IdxTbl add Message_No bigint';
end^

execute block as
begin
  if (not exists(select 1 from rdb$indices
                 where rdb$index_name = 'IDX_MESSAGE_IDXTBL_NO')) then
    execute statement
      'create unique index IDX_Message_IdxTbl_No on Message_IdxTbl (Message_No)';
end^

execute block as
begin
  if (not exists(select 1 from rdb$generators
                 where rdb$generator_name = 'GEN_MESSAGE_NO')) then
    execute statement 'create sequence GEN_Message_No';
  if (not exists(select 1 from rdb$generators
                 where rdb$generator_name = 'GEN_GRAM_SEGMENT')) then
    execute statement 'create sequence GEN_Gram_Segment';
end^

execute block as
begin
  if (not exists(select 1 from rdb$relations
                 where rdb$relation_name = 'MESSAGE_GRAM')) then
    execute statement
      'create table Message_Gram (
         Gram_Bucket smallint not null,
         Segment_No  integer not null,
         Part_No     smallint not null,
         Base_No     bigint not null,
         Postings    varchar(30000) character set octets not null,
         constraint PK_Message_Gram primary key (Gram_Bucket, Segment_No, Part_No))';
end^

-- One row per segment: its size in bytes of postings, so that the small
-- segments can be found and merged without reading the postings. Filled
-- from the postings for segments written before it existed.
execute block as
begin
  if (not exists(select 1 from rdb$relations
                 where rdb$relation_name = 'MESSAGE_GRAM_SEGMENT')) then
    execute statement
      'create table Message_Gram_Segment (
         Segment_No integer not null primary key,
         Bytes      bigint not null)';
end^

execute block as
begin
  if (not exists(select 1 from Message_Gram_Segment)) then
    insert into Message_Gram_Segment (Segment_No, Bytes)
      select Segment_No, sum(octet_length(Postings)) from Message_Gram
      group by Segment_No;
end^

create or alter trigger TRG_Message_IdxTbl_No for Message_IdxTbl
active before update position 0
as
begin
  if (new.Message_No is not distinct from old.Message_No) then
    new.Message_No = null;
end^

-- The numbers a search's candidates are, as the list gives them: the
-- steps between the sorted numbers, written out and separated by commas.
create or alter procedure POMKARI_CANDIDATES (Steps varchar(32000) character set octets)
returns (N bigint)
as
declare variable Pos integer = 1;
declare variable Comma integer;
declare variable Len integer;
begin
  N = 0;
  Len = octet_length(Steps);
  while (Pos <= Len) do
  begin
    Comma = position(',', Steps, Pos);
    if (Comma = 0) then
      Comma = Len + 1;
    N = N + cast(substring(Steps from Pos for Comma - Pos) as bigint);
    suspend;
    Pos = Comma + 1;
  end
end^

set term ; ^

-- MAIL_VIEW with the message number, for the searches the index narrows:
-- the same rows and columns, the number added.
create or alter view MAIL_SEARCH_VIEW (
  MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS,
  RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME, MAILBODY,
  MESSAGE_NO
) as
select i.Message_ID, i.Message_Date, i.Account_Key, i.Sender_Name,
       i.Sender_Address, i.Recieve_Name, i.Recieve_Address, i.Message_Subject,
       (select d.Message_FileName from Message_DatTBL d
        where d.Message_ID = i.Message_ID and d.Message_Date = i.Message_Date),
       i.MailBody, i.Message_No
from Message_IdxTbl i;
