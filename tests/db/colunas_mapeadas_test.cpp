// Every column a mapping writes, table by table: each source column gets a value no other
// column has, so a column left out, swapped or read from the wrong field shows in the portal
// row, compared whole after a run.
#include <gtest/gtest.h>

#include "support/programa_teste.h"

namespace kv {
namespace {

using teste::CasoColunas;

class ColunasMapeadasTest : public ::testing::Test {
  protected:
    void SetUp() override { programa.CarregaDemonstracao(); }

    teste::ProgramaTeste programa;
};

TEST_F(ColunasMapeadasTest, CodeListsAndReferenceTables) {
    const CasoColunas casos[] = {
        {"KVXSEX",
         {"P:UPDATE KVTPAR SET DESCRI='SEXO-DESCRI' WHERE IDENTI='TABSEX' AND CODIGO='M'"},
         {"0", "PAR", "TABSEX", "M"},
         "SELECT * FROM KVXSEX WHERE CODIGO='M'",
         "M|SEXO-DESCRI"},
        {"KVTFOL",
         {"UPDATE KVTFOL SET DESCRI='FOL-DESCRI', LIBWEB='N' WHERE CODFOL='01' AND MESREF='00'"},
         {"1", "FOL", "01", "00"},
         "SELECT * FROM KVTFOL WHERE CODFOL='01'",
         "01|00|FOL-DESCRI|N"},
        {"KVTFER",
         {"UPDATE KVTFER SET DESFER='FER-DESFER' WHERE TABFER='0001' AND DATFER='2025-01-01'"},
         {"1", "FER", "0001", "01/01/2025"},
         "SELECT * FROM KVTFER WHERE TABFER='0001' AND DATFER='2025-01-01'",
         "0001|01/01/2025|FER-DESFER"},
        {"KVTBCO",
         {"UPDATE KVTBCO SET DESCRI='BCO-DESCRI' WHERE CODBAN='001'"},
         {"1", "BCO", "001"},
         "SELECT * FROM KVTBCO WHERE CODBAN='001'",
         "001|BCO-DESCRI"},
        {"KVTAGE",
         {"UPDATE KVTAGE SET DESCRI='AGE-DESCRI', ENDERE='AGE-ENDERE', NUMERO='77', "
          "BAIRRO='AGE-BAIRRO', CIDADE='AGE-CIDADE', ESTADO='AE' WHERE CODBAN='001' AND "
          "CODAGE='1234'"},
         {"1", "AGE", "001", "1234"},
         "SELECT * FROM KVTAGE WHERE CODBAN='001' AND CODAGE='1234'",
         "001|1234|AGE-DESCRI|AGE-ENDERE, 77|AGE-BAIRRO|AGE-CIDADE-AE"},
        {"KVTCAU",
         {"UPDATE KVTCAU SET DESCRI='CAU-DESCRI', TIPCAU='7' WHERE CODCAU='01'"},
         {"1", "CAU", "01"},
         "SELECT * FROM KVTCAU WHERE CODCAU='01'",
         "01|CAU-DESCRI|7"},
        {"KVTCRG",
         {"UPDATE KVTCRG SET DESCRI='CRG-DESCRI', ABREVI='CRG-ABREVI', NUMCBO='123456' WHERE "
          "TABCRG='0001' AND CODCRG='000001'"},
         {"1", "CRG", "0001", "000001"},
         "SELECT * FROM KVTCRG WHERE TABCRG='0001' AND CODCRG='000001'",
         "0001|000001|CRG-DESCRI|CRG-ABREVI|123456"},
        {"KVTFRE",
         {"UPDATE KVTFRE SET DESCRI='FRE-DESCRI', DESHR1='FRE-DESHR1', DESHR2='FRE-DESHR2', "
          "TOTDIA='01:11', TOTSEM='22:22', TOTMES='333:33' WHERE TABJOR='0001' AND "
          "CODFRE='0001'"},
         {"1", "FRE", "0001", "0001"},
         "SELECT * FROM KVTFRE WHERE TABFRE='0001' AND CODFRE='0001'",
         "0001|0001|FRE-DESCRI|FRE-DESHR1|FRE-DESHR2|01:11|22:22|333:33"},
        {"KVTSIN",
         {"UPDATE KVTSIN SET RAZSOC='SIN-RAZSOC' WHERE CODSIN='0001'"},
         {"1", "SIN", "0001"},
         "SELECT * FROM KVTSIN WHERE CODSIN='0001'",
         "0001|SIN-RAZSOC|||||"},
        {"KVTSIN2",
         {"UPDATE KVTSIN2 SET DESCRI='CLA-DESCRI' WHERE CODSIN='0001' AND CLASSE='0001'"},
         {"1", "CLA", "0001", "0001"},
         "SELECT * FROM KVTSIN2 WHERE CODSIN='0001' AND CLASSE='0001'",
         "0001|0001|CLA-DESCRI||"},
        {"KVTVER",
         {"UPDATE KVTVER SET NOMVER='VER-NOMVER', LIBWEB='N', GRURCT='GRC' WHERE TABVER='0000' "
          "AND CODVER='0001'"},
         {"1", "VER", "0000", "0001"},
         "SELECT * FROM KVTVER WHERE TABVER='0000' AND CODVER='0001'",
         "0000|0001|VER-NOMVER|N|GRC"},
        {"KVTESC",
         {"UPDATE KVWGER SET INFORM1='NOMCLI=ESC-NOMESC;CIDADE=X;' WHERE IDENTI='SYSCLI1'",
          "UPDATE KVWGER SET INFORM1='ESC-EMAIL1' WHERE IDENTI='SYSEMA1'",
          "UPDATE KVWGER SET INFORM1='ESC-EMAIL2' WHERE IDENTI='SYSEMA2'",
          "INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSEMA3', 'ESC-EMAIL3')"},
         {"1", "ESC"},
         "SELECT * FROM KVTESC",
         "ESC-NOMESC|ESC-EMAIL1|ESC-EMAIL2|ESC-EMAIL3"},
    };
    teste::ConfereColunas(programa, casos);
}

}  // namespace
}  // namespace kv
