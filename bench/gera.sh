#!/usr/bin/env bash
# Builds a large payroll data set and its change queue in a program folder:
#
#   bench/gera.sh DIR COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS
#
# DIR gets the agent's files and the three databases (VardelD, VardelP, VardelN made from
# schema/). The payroll data holds, per company, its settings, an organisation chart, the payroll
# headers of May 2025 and its company movements; per employee, every kind of registration record
# and one month of results with 30 financial entries (KVMFIN). The change queue is generated into
# table BENCH_FILA of the payroll data database, in the proportions of a month-end close (mostly
# employee rows, see the mix below); bench/run.sh copies it into KVWNET once the portal is
# ready. The rows are made inside Firebird (EXECUTE BLOCK loops, one transaction per company)
# with forced writes off; the databases keep that mode, bench/run.sh sets the one it measures.
set -euo pipefail

RAIZ=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/demo.sh
source "$RAIZ/scripts/demo.sh"

if [ $# -ne 4 ]; then
    echo "usage: $0 DIR COMPANIES EMPLOYEES_PER_COMPANY QUEUE_ROWS" >&2
    exit 3
fi
PASTA=$1 NC=$2 NE=$3 NQ=$4
for n in "$NC" "$NE" "$NQ"; do
    [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "$0: $n is not a positive number" >&2; exit 3; }
done
# Codes of 4 and 6 digits; the generator's arithmetic stays within 32-bit integers (dialect 1).
((NC <= 9999 && NE <= 999999 && NC * NE <= 10000000)) ||
    { echo "$0: at most 9999 companies, 999999 employees each, 10 million in all" >&2; exit 3; }

mkdir -p "$PASTA"
PASTA=$(cd "$PASTA" && pwd)
rm -f "$PASTA"/*.FDB
kv_prepara_ambiente
kv_pasta_programa "$PASTA"

# Databases with their schema; they stay with forced writes off while the data goes in.
novo_banco() {
    local arquivo=$1 dialeto=$2 schema=$3
    echo "CREATE DATABASE '$arquivo' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;" |
        isql-fb -q -sql_dialect "$dialeto"
    gfix -write async -user SYSDBA "$arquivo"
    kv_isql -sql_dialect "$dialeto" -i "$schema" "$arquivo"
}
novo_banco "$PASTA/VardelD.FDB" 1 "$RAIZ/schema/vardeld.sql"
novo_banco "$PASTA/VardelP.FDB" 3 "$RAIZ/schema/vardelp.sql"
novo_banco "$PASTA/VardelN.FDB" 3 "$RAIZ/schema/vardeln.sql"
kv_isql -sql_dialect 3 -ch UTF8 -i "$RAIZ/samples/demo/vardelp.sql" "$PASTA/VardelP.FDB"
kv_isql -sql_dialect 1 -ch UTF8 -i "$RAIZ/samples/demo/referencia.sql" "$PASTA/VardelD.FDB"

SCRIPT=$(mktemp "${TMPDIR:-/tmp}/kvbench-XXXXXX.sql")
trap 'rm -f "$SCRIPT"' EXIT

# The queue as generated, kept apart so that run 3 can queue a share of it again.
cat >"$SCRIPT" <<'SQL'
CREATE TABLE BENCH_FILA (
  CODGRU VARCHAR(2), SUBGRU VARCHAR(4), CODIG1 VARCHAR(10), CODIG2 VARCHAR(10), CODIG3 VARCHAR(10),
  CODIG4 VARCHAR(10), CODIG5 VARCHAR(10), CODIG6 VARCHAR(10)
);
COMMIT;
SQL
# Groups 0 and 1: the code list and reference table rows of the demo queue.
grep -E "^INSERT INTO KVWNET VALUES \('[01]'" "$RAIZ/samples/demo/fila.sql" |
    sed 's/^INSERT INTO KVWNET /INSERT INTO BENCH_FILA /' >>"$SCRIPT"
echo "COMMIT;" >>"$SCRIPT"

# Companies: settings, organisation chart (5 units per level), payroll headers of May (01 and
# 90 closed, 02 open), company movements, and their group 2 and 7 queue rows.
cat >>"$SCRIPT" <<SQL
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE NC INTEGER = $NC;
  DECLARE C INTEGER = 1;
  DECLARE U INTEGER;
  DECLARE CE VARCHAR(4);
  DECLARE UN VARCHAR(4);
BEGIN
  WHILE (C <= NC) DO
  BEGIN
    CE = LPAD(C, 4, '0');
    INSERT INTO KVTEMP (CODEMP, NOMINT, RAZSOC, TIPLOG, ENDERE, NUMERO, COMPLE, BAIRRO, CIDADE,
      ESTADO, NUMCEP, CMPCEP, NUMDDD, TELEFO, TIPINS, NUMINS, INSEST, INSMUN, RESNOM, RESDO1,
      REGLIV, SABUTE, SNHWEB, EXPWEB)
      VALUES (:CE, 'EMPRESA ' || :CE, 'EMPRESA ' || :CE || ' INDÚSTRIA E COMÉRCIO LTDA', 'RUA',
      'DAS FÁBRICAS', :C * 10, 'GALPÃO ' || MOD(:C, 7), 'DISTRITO INDUSTRIAL', 'SÃO PAULO', 'SP',
      LPAD(MOD(:C * 131, 99999), 5, '0'), '000', '11', '4000-' || LPAD(:C, 4, '0'), '1',
      LPAD(:C, 2, '0') || '.345.678/0001-' || LPAD(MOD(:C, 97), 2, '0'), '635.123.456.111',
      '1.234.567-8', 'RESPONSÁVEL ' || :CE, '123.456.789-09', '0001', 'S', '', 'S');
    INSERT INTO KVTEMP2 VALUES (:CE, '2025-01', 'N', 'N', 'N', '0000', '0001', :CE, :CE, 'S',
      '0001', '115', '1', '01', '2100', '0001', '0115', '2.0', '01', '0001', '0001', '0001');
    U = 1;
    WHILE (U <= 5) DO
    BEGIN
      UN = LPAD(U, 4, '0');
      INSERT INTO KVTDEP (CODTAB, CODNIV, NOMINT, RAZSOC, ENDERE, NUMERO, CIDADE, ESTADO, NUMCEP, NUMDDD, TELEFO)
        VALUES (:CE, :UN, 'DEPARTAMENTO ' || :UN, 'DEPARTAMENTO ' || :UN || ' DA EMPRESA ' || :CE,
        'DAS FÁBRICAS', :C * 10, 'SÃO PAULO', 'SP', '01000', '11', '4000-' || :UN);
      INSERT INTO KVTSET (CODTAB, CODNIV, NOMINT, RAZSOC) VALUES (:CE, :UN, 'SETOR ' || :UN, 'SETOR ' || :UN || ' DA EMPRESA ' || :CE);
      INSERT INTO KVTSEC (CODTAB, CODNIV, NOMINT, RAZSOC) VALUES (:CE, :UN, 'SEÇÃO ' || :UN, 'SEÇÃO ' || :UN || ' DA EMPRESA ' || :CE);
      INSERT INTO KVTCEN (CODTAB, CODNIV, NOMINT, RAZSOC) VALUES (:CE, :UN, 'CUSTO ' || :UN, 'CENTRO DE CUSTO ' || :UN || ' DA EMPRESA ' || :CE);
      INSERT INTO KVTTOM (CODTAB, CODNIV, NOMINT, RAZSOC, TIPINS, NUMINS) VALUES (:CE, :UN, 'TOMADOR ' || :UN, 'TOMADOR ' || :UN || ' DA EMPRESA ' || :CE, '1', '11.222.333/0001-' || LPAD(:U, 2, '0'));
      U = U + 1;
    END
    INSERT INTO KVMMST VALUES (:CE, '2025-05', '01', '0000', 'F');
    INSERT INTO KVMMST VALUES (:CE, '2025-05', '02', '0000', 'A');
    INSERT INTO KVMMST VALUES (:CE, '2025-05', '90', '0000', 'F');
    INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, GPSFPA, GPSTER, GPSPGT, GPSACI, REMFUN, INSSEG, PERTER, TERCEI, TOTGPS, EMITIU, DATEMI, NOMUSU, VENCTO)
      VALUES (:CE, '01', '2025-05', '01', '0000', '0001', '0115', '2100', '2.0', 31698.15 * :C, 2184.52, 5.80, 1838.49, 11863.04 * :C, 'S', '2025-06-05', 'BENCH', '2025-06-20');
    INSERT INTO KVMGPS2 VALUES (:CE, '01', '2025-05', '01', '0000', 'NF 1020', '', '', '', 15000.00, 1650.00);
    INSERT INTO KVMSFP (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, SFPREC, REMSAL, FGTSAL, LIQSFP, GERADO, DATGER, NOMUSU)
      VALUES (:CE, '01', '2025-05', '01', '0000', '115', 31698.15 * :C, 2535.85 * :C, 2535.85 * :C, 'S', '2025-06-03', 'BENCH');
    INSERT INTO KVMPIS VALUES (:CE, '01', '2025-05', '01', '0000', '8301', 31698.15 * :C, 1.00, 316.98 * :C, 'S', '2025-06-10', 'BENCH', '10:15');
    INSERT INTO BENCH_FILA VALUES ('2', 'EMP', :CE, '', '', '', '', '');
    INSERT INTO BENCH_FILA VALUES ('2', 'DEP', :CE, '0001', '', '', '', '');
    INSERT INTO BENCH_FILA VALUES ('2', 'CCU', :CE, '0001', '', '', '', '');
    INSERT INTO BENCH_FILA VALUES ('7', 'MVE', :CE, '2025-05', '', '5010', '', '');
    INSERT INTO BENCH_FILA VALUES ('7', 'MVE', :CE, '2025-05', '', '5020', '', '');
    INSERT INTO BENCH_FILA VALUES ('7', 'MVE', :CE, '2025-05', '', '5030', '', '');
    INSERT INTO BENCH_FILA VALUES ('7', 'MVE', :CE, '2025-05', '', '5040', '', '');
    C = C + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL

# Employees, one transaction per company. Every employee has each kind of registration
# record; one in fifty left in May (rescission, provisions published by the termination month).
for ((c = 1; c <= NC; c++)); do
    cat >>"$SCRIPT" <<SQL
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE NE INTEGER = $NE;
  DECLARE C INTEGER = $c;
  DECLARE CE VARCHAR(4);
  DECLARE E INTEGER = 1;
  DECLARE K INTEGER;
  DECLARE G INTEGER;
  DECLARE CC VARCHAR(10);
  DECLARE NOME VARCHAR(40);
  DECLARE SAL NUMERIC(15,2);
  DECLARE ADM TIMESTAMP;
  DECLARE DEM TIMESTAMP;
  DECLARE TV VARCHAR(1);
BEGIN
  CE = LPAD(C, 4, '0');
  WHILE (E <= NE) DO
  BEGIN
    CC = LPAD(E, 6, '0');
    -- A small pseudo-random number per employee (dialect 1 has no 64-bit integers).
    G = MOD(C * 9973 + E * 31, 99991);
    NOME = DECODE(MOD(G, 12), 0, 'ANA', 1, 'JOÃO', 2, 'MARIA', 3, 'JOSÉ', 4, 'FERNANDA', 5, 'LUCAS',
      6, 'PATRÍCIA', 7, 'RAFAEL', 8, 'JULIANA', 9, 'ANDRÉ', 10, 'BEATRIZ', 'MÁRCIO') || ' ' ||
      DECODE(MOD(G * 7, 13), 0, 'SOUZA', 1, 'D''ÁVILA', 2, 'FERREIRA', 3, 'LIMA', 4, 'OLIVEIRA',
      5, 'COSTA', 6, 'ALMEIDA', 7, 'RIBEIRO', 8, 'CONCEIÇÃO', 9, 'PEREIRA', 10, 'GONÇALVES',
      11, 'MARTINS', 'ARAÚJO');
    SAL = 1500 + MOD(G * 7919, 12000) + MOD(G, 100) * 0.01;
    ADM = CAST('2005-01-03' AS TIMESTAMP) + MOD(G * 37, 7000);
    DEM = NULL;
    IF (MOD(E, 50) = 7) THEN DEM = '2025-05-20';
    INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN, NOMCOM, DATNAS, CODSEX, CODINS, ESTCIV, DATADM, DATOPC,
      TIPADM, RELEMP, DEFFIS, CODRAC, BANLIQ, AGELIQ, TIPCON, TIPPAG, CONLIQ, DATDEM, CAUDEM, TIPAVI,
      SALFGT, REGJOR)
      VALUES (:CE, :CC, :NOME, :NOME || ' DOS SANTOS ' || :CC, CAST('1960-01-01' AS TIMESTAMP) + MOD(:G * 53, 14000),
      IIF(MOD(:G, 2) = 0, 'F', 'M'), '07', '1', :ADM, :ADM, '1', '1', '0', '1', '001', '1234', '1', '1',
      LPAD(MOD(:G * 31, 99999), 5, '0') || '-' || MOD(:G, 10), :DEM, IIF(:DEM IS NULL, '', '02'),
      IIF(:DEM IS NULL, '', '1'), 0, '1');
    INSERT INTO KVCCAD2 VALUES (:CE, :CC, '2025-01', '01', '10', '01', '1', '1', '0001', '0001', '2100',
      '1', '01', IIF(MOD(:G, 3) = 0, '0002', '0001'), '08:48', '44:00', '220:00');
    INSERT INTO KVCFUN VALUES (:CE, :CC, '2025-05', '01', 'DISSÍDIO 2025', LPAD(1 + MOD(:G, 3), 6, '0'), 'CARGO ' || (1 + MOD(:G, 3)), '', '');
    INSERT INTO KVCSAL VALUES (:CE, :CC, '2025-05', '01', 'DISSÍDIO 2025', '1', :SAL, '1', 'DISSÍDIO 5,2%');
    INSERT INTO KVCLOT VALUES (:CE, :CC, '2025-05', '01', 'REORGANIZAÇÃO', LPAD(1 + MOD(:G, 5), 4, '0'),
      LPAD(1 + MOD(:G * 3, 5), 4, '0'), LPAD(1 + MOD(:G * 7, 5), 4, '0'), LPAD(1 + MOD(:G, 5), 4, '0'), '0001');
    INSERT INTO KVCDOC (CODEMP, CODCAD, NUMCAR, SERCAR, ESTCAR, DATCAR, NUMPIS, NUMCPF, NUMIDE, ORGIDE, DATIDE, NUMTIT, ZONTIT, SECTIT, TIPSAN)
      VALUES (:CE, :CC, LPAD(MOD(:G * 17, 9999999), 7, '0'), '00123', 'SP', :ADM - 30,
      '120.' || LPAD(MOD(:G, 99999), 5, '0') || '.' || LPAD(:C, 2, '0') || '-1',
      LPAD(MOD(:G, 1000), 3, '0') || '.' || LPAD(MOD(:G * 7, 1000), 3, '0') || '.' || LPAD(:C, 3, '0') || '-' || LPAD(MOD(:G, 97), 2, '0'),
      LPAD(MOD(:G * 3, 99), 2, '0') || '.111.111-1', 'SSP/SP', :ADM - 3000, LPAD(:G, 12, '0'), '001', '0101', 'O+');
    INSERT INTO KVCEND VALUES (:CE, :CC, 'RUA', 'DAS ACÁCIAS', MOD(:G, 2000), 'APTO ' || MOD(:G, 90), 'JARDIM DO MAR',
      'SÃO BERNARDO DO CAMPO', 'SP', '09750', '320', '11', '4123-' || LPAD(MOD(:G, 10000), 4, '0'), '11',
      '98765-' || LPAD(MOD(:G * 3, 10000), 4, '0'), 'func' || :CC || '@correio.example', '');
    INSERT INTO KVCNAT VALUES (:CE, :CC, '10', '', 'SANTOS', 'SP', '11010', '000', 'MÃE DE ' || :NOME, 'PAI DE ' || :NOME);
    INSERT INTO KVCCJG VALUES (:CE, :CC, '0001', :ADM - 400, 'CÔNJUGE DE ' || :NOME, '1985-03-03', 'M', '000.000.004-34', 'S');
    INSERT INTO KVCDEP VALUES (:CE, :CC, '0001', 'FILHO(A) DE ' || :NOME, 'F', '2012-04-09', '1', 'SÃO PAULO', '1',
      '2012-05-01', NULL, '1', NULL, '2º CARTÓRIO', '12345', 'A-10', '22', '', '');
    INSERT INTO KVCEXP VALUES (:CE, :CC, '0001', 'CONTRATO DE EXPERIÊNCIA', :ADM, :ADM + 45, '45', '', :ADM + 46, 'PRORROGADO', '45');
    INSERT INTO KVCAFA VALUES (:CE, :CC, '0001', 'AFASTAMENTO', '2025-05-05', '2025-05-25', '15', '10', 'DOENÇA', '');
    INSERT INTO KVCAFA2 (CODEMP, CODCAD, SEQUEN, TIPCAT, APOSEN, DIAACI, HORACI, ULTDIA, HOUAFA, LOCACI, CIDADE, ESTADO, DESCR1, DATEMI)
      VALUES (:CE, :CC, '0001', '1', 'N', '2025-05-05', '09:40', '2025-05-04', 'S', 'SETOR 0001', 'SÃO PAULO', 'SP', 'OCORRÊNCIA', '2025-05-05');
    INSERT INTO KVCFER (CODEMP, CODCAD, ANOREF, SEQUEN, INIAQU, FINAQU, DIAFER, DIAABO, DIAGOZ, INIGOZ, FINGOZ, SITUAC, BASFER, TIPFER)
      VALUES (:CE, :CC, '2024', '0001', '2024-03-02', '2025-03-01', '30', '0', '30', '2025-05-05', '2025-06-03', 'CALCULADA', :SAL, '1');
    INSERT INTO KVCSIN VALUES (:CE, :CC, '2025-03', '01', '0501', 'CONTRIBUIÇÃO SINDICAL', :SAL * 0.0333, '2025-03-31', '0001', '0001');
    INSERT INTO KVCGPS VALUES (:CE, :CC, '2025-05', '01', '2100', :SAL, 9.00, :SAL * 0.09, 0, 0, 0, :SAL * 0.09);
    IF (DEM IS NOT NULL) THEN
      INSERT INTO KVCRES (CODEMP, CODCAD, ANOMES, CODFOL, DATDEM, CAUDEM, TIPAVI, DATPAG, MAIREM, TOTDEV, VALDEP, LIQRES)
        VALUES (:CE, :CC, '2025-05', '01', :DEM, '02', '1', '2025-05-30', :SAL, :SAL * 2, :SAL * 0.3, :SAL * 1.7);
    INSERT INTO KVMBSS (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, INSBASSL, INSVALSL, INSALQSL,
      IRFBASSL, IRFVALSL, FGTBASSL, FGTVALSL, TOTPRO, TOTDES, TOTLIQ, SALMES1, NUMLOT)
      VALUES (:CE, :CC, '2025-05', '01', '0000', '0000', '00', :SAL, :SAL * 0.09, 9.00, :SAL * 0.91,
      :SAL * 0.075, :SAL, :SAL * 0.08, :SAL * 1.1, :SAL * 0.2, :SAL * 0.9, :SAL, '000123');
    K = 1;
    WHILE (K <= 30) DO
    BEGIN
      TV = IIF(K <= 12, 'P', IIF(K <= 26, 'D', 'B'));
      INSERT INTO KVMFIN (CODEMP, CODCAD, ANOMES, CODFOL, CODTOM, ANOFER, SEQFER, SEQUEN, CODVER, TIPVER,
        BASCAL, QUAVER, TIPINF, DESTIP, PREVER, VALVER)
        VALUES (:CE, :CC, '2025-05', '01', '0000', '0000', '00', LPAD(:K, 4, '0'), LPAD(:K * 17, 4, '0'),
        :TV, :SAL, :K, 'V', 'VALOR', '', :SAL * :K * 0.01);
      K = K + 1;
    END
    INSERT INTO KVMPRV (CODEMP, CODCAD, ANOMES, D13ANTVAL, D13MESVAL, D13ATUVAL, D13QUAMES, FERANTVAL, FERMESVAL, FERATUVAL, FRPQUAMES)
      VALUES (:CE, :CC, '2025-05', :SAL * 0.33, :SAL * 0.083, :SAL * 0.416, 5, :SAL, :SAL * 0.111, :SAL * 1.111, 4);
    E = E + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL
done

# Group 5 queue rows: the rest of the QUEUE_ROWS, spread over the employees pass after pass.
# Each row takes a record kind from a mix of 100 slots (a month-end close: results,
# provisions, registration, salaries and contribution summaries first); an employee meets a
# different slot in every pass, so a kind may come twice for one employee as it does in life.
cat >>"$SCRIPT" <<SQL
SET TERM ^;
EXECUTE BLOCK AS
  DECLARE NC INTEGER = $NC;
  DECLARE NE INTEGER = $NE;
  DECLARE NQ INTEGER = $NQ;
  DECLARE I INTEGER;
  DECLARE P INTEGER = 0;
  DECLARE C INTEGER;
  DECLARE E INTEGER;
  DECLARE S INTEGER;
  DECLARE K VARCHAR(4);
  DECLARE C4 VARCHAR(10);
  DECLARE C5 VARCHAR(10);
  DECLARE C6 VARCHAR(10);
BEGIN
  SELECT COUNT(*) FROM BENCH_FILA INTO :I;
  WHILE (I < NQ) DO
  BEGIN
    C = 1;
    WHILE (C <= NC AND I < NQ) DO
    BEGIN
      E = 1;
      WHILE (E <= NE AND I < NQ) DO
      BEGIN
        S = MOD(P * 37 + (C * NE + E) * 11, 100);
        K = CASE
          WHEN S < 14 THEN '4010' WHEN S < 22 THEN '4080' WHEN S < 32 THEN '3010'
          WHEN S < 38 THEN '3100' WHEN S < 50 THEN '3110' WHEN S < 56 THEN '3120'
          WHEN S < 60 THEN '3130' WHEN S < 70 THEN '3140' WHEN S < 78 THEN '3090'
          WHEN S < 81 THEN '3080' WHEN S < 83 THEN '3070' WHEN S < 86 THEN '3020'
          WHEN S < 87 THEN '3030' WHEN S < 90 THEN '3040' WHEN S < 92 THEN '3050'
          WHEN S < 95 THEN '3060' WHEN S < 97 THEN '3150' WHEN S < 99 THEN '4040'
          ELSE '4090' END;
        C4 = ''; C5 = ''; C6 = '';
        IF (K IN ('3010', '3100', '3110', '3120', '3140', '3150', '4010', '4040')) THEN
        BEGIN C4 = '2025-05'; C5 = '01'; END
        ELSE IF (K = '3130') THEN BEGIN C4 = '2025-03'; C5 = '01'; C6 = '0501'; END
        ELSE IF (K = '4080') THEN BEGIN C4 = '2025-05'; C5 = '90'; END
        ELSE IF (K = '3090') THEN BEGIN C4 = '2024'; C5 = '0001'; END
        ELSE IF (K IN ('3060', '3070', '3080')) THEN C4 = '0001';
        ELSE IF (K = '4090') THEN C4 = '2024';
        INSERT INTO BENCH_FILA VALUES ('5', 'FUN', LPAD(:C, 4, '0'), LPAD(:E, 6, '0'), :K, :C4, :C5, :C6);
        I = I + 1;
        E = E + 1;
      END
      C = C + 1;
    END
    P = P + 1;
  END
END^
SET TERM ;^
COMMIT;
SQL

kv_isql -sql_dialect 1 -ch UTF8 -i "$SCRIPT" "$PASTA/VardelD.FDB"
