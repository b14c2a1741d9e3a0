-- Payroll parameter database (dialect 3, WIN1252): the code lists of the payroll suite, one row
-- per code. IDENTI names the list (TABSEX, TIPVER ...), CODIGO is the code within it.
-- Comments hold no semicolon and no quote.
CREATE TABLE KVTPAR (
  IDENTI VARCHAR(6) NOT NULL, CODIGO VARCHAR(10) NOT NULL, DESCRI VARCHAR(80), ABREVI VARCHAR(40),
  CODRAI VARCHAR(6), CODSFP VARCHAR(6), CODCGE VARCHAR(6),
  CONSTRAINT PK_KVTPAR PRIMARY KEY (IDENTI, CODIGO)
);
