-- What the portal already holds before the demo: a bank under its old name, a department that
-- the payroll has since closed, a code list entry already in step, and the rows of a former
-- employee (0001/000009) whom the payroll no longer has. Comments hold no semicolon and no quote.
INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO AURORA');
INSERT INTO KVTDEP (TABORG, CODDEP, NOMINT) VALUES ('0001', '0099', 'DEPÓSITO ANTIGO');
INSERT INTO KVXSEX (CODIGO, DESCRI) VALUES ('M', 'MASCULINO');
INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '000009', 'JOSÉ ANTÔNIO RAMOS');
INSERT INTO KVCDOC (CODEMP, CODCAD, NUMCPF) VALUES ('0001', '000009', '000.000.009-00');
INSERT INTO KVCEND (CODEMP, CODCAD, BAIRRO) VALUES ('0001', '000009', 'CENTRO');
INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, CODVER, TIPVER, VALVER)
  VALUES ('0001', '000009', '2025-04', '01', '0000', '0000', '00', '0001', '0001', 'P', '3100,00');
