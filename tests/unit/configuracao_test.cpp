/*
 * Checks how the window model reads and writes KvNETw8.ini and the group file, with real files in
 * a temporary folder. The fixture points one Tkvfini at that folder, and its helpers write the
 * text, load it, and set or read a weekday's four controls as one value. Many tests first put
 * marker values in the fields, so that a field the reading leaves alone can be told from one it
 * sets. The last two tests check the line splitter and the reader of "KEY=value;" texts by
 * themselves. Accented text goes through cp1252, as the files are in WIN1252.
 */
#include "shell/configuracao.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/kvuini.h"
#include "support/arquivos.h"
#include "support/banco_teste.h"
#include "support/plataforma.h"
#include "support/sistema_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A program folder of its own, removed at the end; paths as text, as the window takes them.
struct PastaTemporaria : teste::PastaTemporaria {
    // Hides the base's Caminho(), which returns a path object.
    std::string Caminho() const { return teste::PastaTemporaria::Caminho().string(); }
};

// Binary mode writes the line ends exactly as given. The ASSERT leaves only this function, so the
// test that called it goes on after a failure.
void Grava(const std::string& caminho, const std::string& conteudo) {
    std::FILE* f = std::fopen(caminho.c_str(), "wb");
    ASSERT_NE(f, nullptr) << caminho;
    std::fwrite(conteudo.data(), 1, conteudo.size(), f);
    std::fclose(f);
}

std::string Le(const std::string& caminho) {
    return Le_Arquivo(caminho, "");
}

// One weekday as a single value, so that one comparison covers the box and the three times and a
// failure prints them together.
struct EstadoDia {
    bool marcado;
    std::string das, as, cada;
    friend bool operator==(const EstadoDia&, const EstadoDia&) = default;
};

std::ostream& operator<<(std::ostream& o, const EstadoDia& d) {
    return o << (d.marcado ? "[x] " : "[ ] ") << d.das << " " << d.as << " " << d.cada;
}

class Configuracao : public ::testing::Test {
  protected:
    // The folder given to janela's constructor is replaced here, which sends its reads and writes
    // to the temporary one.
    Configuracao() { janela.PastaPrograma = pasta.Caminho(); }

    std::string ArqIni() const { return pasta.Caminho() + plataforma::kSeparador + "KvNETw8.ini"; }
    void GravaIni(const std::string& conteudo) { Grava(ArqIni(), conteudo); }
    void LeIni(const std::string& conteudo) {
        GravaIni(conteudo);
        janela.Ler_ArqIni();
    }
    // Reads the controls themselves, so it shows what the window holds and not what the file said.
    EstadoDia Dia(const char* codigo) {
        auto& d = janela.Dia(codigo);
        return {d.CkDia.Checked(), d.EdDas.Text(), d.EdAs.Text(), d.EdCada.Text()};
    }
    void PoeDia(const char* codigo, const EstadoDia& e) {
        auto& d = janela.Dia(codigo);
        d.CkDia.SetChecked(e.marcado);
        d.EdDas.SetText(e.das);
        d.EdAs.SetText(e.as);
        d.EdCada.SetText(e.cada);
    }

    PastaTemporaria pasta;
    RelogioFixo relogio{DataHora{2010, 3, 15, 14, 5, 0}};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
    Tkvfini janela{relogio, mensagens, "/nao/usada", ""};
};

// A complete file as the agent writes it.
const std::string kArquivoCompleto = cp1252(
    "IDEGRU=/srv/vardel/Grupo Ação.ini\r\n"
    "ARQDLL=libfbclient.so.2\r\n"
    "ARQWOR=/srv/tarvo/vardeln.fdb\r\n"
    "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "TER=NAO das 07:30 as 17:30 a cada 01:00 hrs\r\n"
    "QUA=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "QUI=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
    "SEX=SIM das 08:00 as 12:00 a cada 00:30 hrs\r\n"
    "SAB=NAO das 00:00 as 00:00 a cada 00:00 hrs\r\n"
    "DOM=NAO das 00:00 as 00:00 a cada 00:00 hrs\r\n"
    "ULT=16/03/2010 14:05 Terça-feira\r\n"
    "MIN=00:05\r\n");

// The bytes can come back the same because the sample already has what saving writes: upper-case
// keys in the fixed order, CR LF ends and MIN=00:05.
TEST_F(Configuracao, LeTudoEGravaOsMesmosBytes) {
    LeIni(kArquivoCompleto);
    EXPECT_EQ(janela.EdIdeGru.Text(), cp1252("/srv/vardel/Grupo Ação.ini"));
    EXPECT_EQ(janela.BibliotecaCliente, "libfbclient.so.2");
    EXPECT_EQ(janela.ArquivoNetLocal, "/srv/tarvo/vardeln.fdb");
    EXPECT_EQ(Dia("SEG"), (EstadoDia{true, "08:00", "18:00", "02:00"}));
    EXPECT_EQ(Dia("TER"), (EstadoDia{false, "07:30", "17:30", "01:00"}));
    EXPECT_EQ(Dia("SEX"), (EstadoDia{true, "08:00", "12:00", "00:30"}));
    EXPECT_EQ(Dia("DOM"), (EstadoDia{false, "00:00", "00:00", "00:00"}));
    EXPECT_EQ(janela.LbDataUltAtu.Caption(), "16/03/2010");
    EXPECT_EQ(janela.LbHoraUltAtu.Caption(), "14:05");
    EXPECT_EQ(janela.LbDiaSemUltAtu.Caption(), cp1252("Terça-feira"));
    EXPECT_EQ(janela.TempoVisivel, "00:05");
    EXPECT_TRUE(janela.LinhasDesconhecidas.empty());

    // With the old file gone, what is compared can only come from the save.
    std::remove(ArqIni().c_str());
    janela.Salvar_ArqIni();
    EXPECT_EQ(Le(ArqIni()), kArquivoCompleto);
}

// Nothing is checked or padded on saving: "9:5" goes out as it is, and empty times leave two
// spaces in a row. ULT keeps its two separators though hour and weekday are empty. MIN comes out
// as 00:05 although the window holds 00:10.
TEST_F(Configuracao, GravaAsLinhasNaOrdemComOsCamposComoEstao) {
    janela.EdIdeGru.SetText("G.INI");
    janela.BibliotecaCliente = "fb.dll";
    janela.ArquivoNetLocal = "";
    janela.TempoVisivel = "00:10";
    PoeDia("SEG", {true, "08:00", "18:00", "02:00"});
    PoeDia("QUA", {false, "", "9:5", ""});
    janela.LbDataUltAtu.SetCaption("15/03/2010");
    janela.Salvar_ArqIni();
    EXPECT_EQ(Le(ArqIni()),
              "IDEGRU=G.INI\r\n"
              "ARQDLL=fb.dll\r\n"
              "ARQWOR=\r\n"
              "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
              "TER=NAO das  as  a cada  hrs\r\n"
              "QUA=NAO das  as 9:5 a cada  hrs\r\n"
              "QUI=NAO das  as  a cada  hrs\r\n"
              "SEX=NAO das  as  a cada  hrs\r\n"
              "SAB=NAO das  as  a cada  hrs\r\n"
              "DOM=NAO das  as  a cada  hrs\r\n"
              "ULT=15/03/2010  \r\n"
              "MIN=00:05\r\n");
}

TEST_F(Configuracao, FimDeLinhaDeQualquerSistema) {
    for (const char* fim : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(fim)));
        std::string conteudo;
        for (const auto& l : Divide_Linhas(kArquivoCompleto)) conteudo += l + fim;
        // A new window for each line end, so that nothing read in an earlier turn can hide a
        // failed reading.
        Tkvfini outra{relogio, mensagens, "", ""};
        outra.PastaPrograma = pasta.Caminho();
        // One byte is cut: "\r\n" leaves a lone "\r" at the end, the other two leave the last line
        // with no end at all. Saving writes CR LF whatever was read.
        Grava(ArqIni(), conteudo.substr(0, conteudo.size() - 1));  // last line may lack its end
        outra.Ler_ArqIni();
        outra.Salvar_ArqIni();
        EXPECT_EQ(Le(ArqIni()), kArquivoCompleto);
    }
}

TEST_F(Configuracao, ChavesSemCaixaSemEspacosCortadasEm30) {
    struct Caso {
        std::string linha;
        std::string idegru;  // EdIdeGru after reading (starts as "antes")
        std::string min;     // TempoVisivel after reading (starts as "01:00")
        bool desconhecida;
    };
    // 36 characters: cut to 30 it is IDEGRU with 24 X after it, still another key. A comparison of
    // the first six letters alone would take it for IDEGRU.
    const std::string chaveLonga = "IDEGRU" + std::string(30, 'X');
    // MIN takes the first five characters, so "00:10:59" gives "00:10", while "abc" is too short
    // to change anything. A value starts after the first "=", so "a=b" stays whole. A line whose
    // key is not known is kept as it was written. The last text gives its length because it
    // contains a NUL.
    const Caso casos[] = {
        {"min=00:10", "antes", "00:10", false},
        {"Min=00:10:59", "antes", "00:10", false},
        {"MIN=abc", "antes", "01:00", false},  // too short: ignored
        {"MIN=", "antes", "01:00", false},
        {"MIN=abcde", "antes", "abcde", false},  // kept; its use reports it
        {"idegru=c:\\g.ini", "c:\\g.ini", "01:00", false},
        {"IDEGRU=a=b", "a=b", "01:00", false},
        {"IDEGRU=", "", "01:00", false},
        {" IDEGRU=x", "antes", "01:00", true},  // spaces are part of the key
        {"IDEGRU =x", "antes", "01:00", true},
        {chaveLonga + "=x", "antes", "01:00", true},
        {"=x", "antes", "01:00", true},
        {"sem igual", "antes", "01:00", true},
        {cp1252("ÇÃO=1"), "antes", "01:00", true},
        {std::string("\0\xFF=\x81", 4), "antes", "01:00", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.linha));
        // The window is shared by all the cases, so both markers are set again for each.
        janela.EdIdeGru.SetText("antes");
        janela.TempoVisivel = "01:00";
        LeIni(c.linha + "\r\n");
        EXPECT_EQ(janela.EdIdeGru.Text(), c.idegru);
        EXPECT_EQ(janela.TempoVisivel, c.min);
        // Each reading must start the list anew: one that still held an earlier case's line would
        // fail here.
        EXPECT_EQ(janela.LinhasDesconhecidas,
                  c.desconhecida ? std::vector<std::string>{c.linha} : std::vector<std::string>{});
    }
}

TEST_F(Configuracao, ChaveCortadaEmTrintaBytesEMaiuscula) {
    // 35 letters "a" become 30 "A", and the second "=" belongs to the value.
    const auto l = Interpreta_Linha(std::string(35, 'a') + "=v=w");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Chave, std::string(30, 'A'));
    EXPECT_EQ(l->Valor, "v=w");
    // Upper-casing has to work on WIN1252 letters too, not on ASCII alone.
    EXPECT_EQ(Interpreta_Linha(cp1252("ção=1"))->Chave, cp1252("ÇÃO"));
    // A line without "=" gives no result at all, rather than a key with an empty value.
    EXPECT_FALSE(Interpreta_Linha(""));
    EXPECT_FALSE(Interpreta_Linha("SEG"));
}

// The value read governs the window only. Saving writes the constant 00:05 under the upper-case
// key, so neither "min=" nor "00:10" is left in the file.
TEST_F(Configuracao, MinusculoAplicadoEGravadoComoConstante) {
    LeIni("min=00:10\r\n");
    EXPECT_EQ(janela.TempoVisivel, "00:10");
    janela.Salvar_ArqIni();
    const std::string gravado = Le(ArqIni());
    EXPECT_NE(gravado.find("\r\nMIN=00:05\r\n"), std::string::npos);
    EXPECT_EQ(gravado.find("min="), std::string::npos);
    EXPECT_EQ(gravado.find("00:10"), std::string::npos);
}

TEST_F(Configuracao, LinhaDoDiaPelasPosicoesDosDoisPontos) {
    // Three times that no case contains, so a field left alone can be recognised.
    const EstadoDia antes{true, "11:11", "22:22", "33:33"};
    struct Caso {
        std::string valor;
        EstadoDia depois;
    };
    // Each of the first three colons gives one field: up to two characters before it and two
    // after. In "1:2" that takes in the spaces around it, " 1:2 ", and "123:45" loses its 1. A
    // colon already used counts as "x" for the next: "S::::" gives "S:::", then "Sx:::", then
    // "xx::". Times fill the fields from the left, so a missing one moves the rest. Only a capital
    // S in first place checks the box.
    const Caso casos[] = {
        {"SIM das 08:00 as 18:00 a cada 02:00 hrs", {true, "08:00", "18:00", "02:00"}},
        // unchecked, but the times still load
        {"NAO das 08:00 as 18:00 a cada 01:00 hrs", {false, "08:00", "18:00", "01:00"}},
        // no from-time: the later times move one field to the left
        {"SIM das  as 18:00 a cada 02:00 hrs", {true, "18:00", "02:00", "33:33"}},
        {"NAO das  as  a cada  hrs", {false, "11:11", "22:22", "33:33"}},
        {"sim das 08:00 as 18:00 a cada 02:00 hrs", {false, "08:00", "18:00", "02:00"}},
        {"S", {true, "11:11", "22:22", "33:33"}},
        // an empty value leaves the day as it is
        {"", antes},
        // odd values: no crash, pieces around the colons
        {"SIM das 123:45 as 1:2 a cada 02:00:00 hrs", {true, "23:45", " 1:2 ", "02:00"}},
        {":", {false, ":", "22:22", "33:33"}},
        {"N:", {false, "N:", "22:22", "33:33"}},
        {"S::::", {true, "S:::", "Sx:::", "xx::"}},
        {std::string("S\0:\xFF", 4), {true, std::string("S\0:\xFF", 4), "22:22", "33:33"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.valor));
        // Set again for each case, as the fields a short value leaves alone would otherwise hold
        // the previous case's times.
        PoeDia("QUI", antes);
        LeIni("QUI=" + c.valor + "\r\n");
        EXPECT_EQ(Dia("QUI"), c.depois);
    }
}

TEST_F(Configuracao, UltimaAtualizacaoPorPosicao) {
    struct Caso {
        std::string valor;
        std::string data, hora, dia;
    };
    // The date is the first 10 characters, the hour the 5 after a space, and the weekday all that
    // follows the next space. A part that is missing or incomplete leaves its label alone:
    // "15/03/201", one character short, changes none of the three.
    const Caso casos[] = {
        {"15/03/2010 14:05 Segunda-feira", "15/03/2010", "14:05", "Segunda-feira"},
        {"15/03/2010", "15/03/2010", "h", "d"},
        {"15/03/2010 14:05", "15/03/2010", "14:05", "d"},
        {"15/03/2010 14:05 ", "15/03/2010", "14:05", "d"},
        {"15/03/2010 14:05 X", "15/03/2010", "14:05", "X"},
        {"15/03/201", "a", "h", "d"},
        {"", "a", "h", "d"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        janela.LbDataUltAtu.SetCaption("a");
        janela.LbHoraUltAtu.SetCaption("h");
        janela.LbDiaSemUltAtu.SetCaption("d");
        LeIni("ULT=" + c.valor + "\r\n");
        EXPECT_EQ(janela.LbDataUltAtu.Caption(), c.data);
        EXPECT_EQ(janela.LbHoraUltAtu.Caption(), c.hora);
        EXPECT_EQ(janela.LbDiaSemUltAtu.Caption(), c.dia);
    }
}

// Lines are applied one after the other as they are read, not gathered by key first. For a plain
// value the last line wins; for a weekday the second line can change some fields and leave the
// others as the first line set them.
TEST_F(Configuracao, ChaveRepetidaValeDuasVezesAUltimaPorUltimo) {
    // The first SEG line overwrites all three of these times, so a field still holding one would
    // mean that line was skipped.
    PoeDia("SEG", {true, "11:11", "22:22", "33:33"});
    LeIni(
        "IDEGRU=a\r\nARQDLL=x\r\nIDEGRU=b\r\n"
        "SEG=NAO das 08:00 as 18:00 a cada 02:00 hrs\r\n"
        "SEG=SIM das  as 19:00 a cada 03:00 hrs\r\n");
    EXPECT_EQ(janela.EdIdeGru.Text(), "b");
    EXPECT_EQ(janela.BibliotecaCliente, "x");
    // The second line checks the box and moves its two times left; the interval stays from
    // the first.
    EXPECT_EQ(Dia("SEG"), (EstadoDia{true, "19:00", "03:00", "02:00"}));
}

// Reading does not clear the window first: a key that is absent keeps its present value, and so
// does a weekday without a line.
TEST_F(Configuracao, AusenteNaoMudaOQueAJanelaTem) {
    janela.EdIdeGru.SetText("g.ini");
    janela.BibliotecaCliente = "fb";
    janela.ArquivoNetLocal = "net";
    janela.TempoVisivel = "00:07";
    PoeDia("SAB", {true, "01:00", "02:00", "00:30"});
    LeIni("SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n\r\n\r\n");
    EXPECT_EQ(janela.EdIdeGru.Text(), "g.ini");
    EXPECT_EQ(janela.BibliotecaCliente, "fb");
    EXPECT_EQ(janela.ArquivoNetLocal, "net");
    EXPECT_EQ(janela.TempoVisivel, "00:07");
    EXPECT_EQ(Dia("SAB"), (EstadoDia{true, "01:00", "02:00", "00:30"}));
}

TEST_F(Configuracao, LinhasDesconhecidasVoltamDepoisDasConhecidas) {
    const std::string conteudo =
        "; anotado pelo suporte\r\n"
        "IDEGRU=g.ini\r\n"
        "NOVACHAVE=1\r\n"
        "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n"
        "[Extra]\r\n"
        "outra=a=b\r\n";
    LeIni(conteudo);
    // The comment and the section header have no "=" and are kept too, in the order of the file;
    // "outra" keeps its small letters because the whole line is stored, not the key.
    EXPECT_EQ(janela.LinhasDesconhecidas,
              (std::vector<std::string>{"; anotado pelo suporte", "NOVACHAVE=1", "[Extra]",
                                        "outra=a=b"}));
    janela.Salvar_ArqIni();
    const std::string primeira = Le(ArqIni());
    const std::string cauda =
        "MIN=00:05\r\n; anotado pelo suporte\r\nNOVACHAVE=1\r\n[Extra]\r\n"
        "outra=a=b\r\n";
    // A shorter file would make the subtraction below wrap round, so the test stops here instead.
    ASSERT_GE(primeira.size(), cauda.size());
    EXPECT_EQ(primeira.substr(primeira.size() - cauda.size()), cauda);

    // Reading and saving again neither loses nor repeats them.
    janela.Ler_ArqIni();
    janela.Salvar_ArqIni();
    EXPECT_EQ(Le(ArqIni()), primeira);
}

// The line end inside the value is dropped on saving: the field comes back as "g.iniMIN=99:99".
// Written as it is, it would give the file a second MIN line.
TEST_F(Configuracao, ValorComFimDeLinhaNaoViraOutraLinha) {
    janela.EdIdeGru.SetText("g.ini\r\nMIN=99:99");
    janela.Salvar_ArqIni();
    janela.Ler_ArqIni();
    EXPECT_EQ(janela.EdIdeGru.Text(), "g.iniMIN=99:99");
    EXPECT_TRUE(janela.LinhasDesconhecidas.empty());
}

TEST_F(Configuracao, ArquivoAusenteOuIlegivelLevantaErroComONome) {
    janela.EdIdeGru.SetText("g.ini");
    try {
        janela.Ler_ArqIni();
        // Reached only when nothing was thrown; it ends the test.
        FAIL() << "no error";
    } catch (const ErroArquivo& e) {
        EXPECT_EQ(std::string(e.what()),
                  cp1252("Arquivo de configuração não encontrado: ") + ArqIni());
        EXPECT_EQ(e.Caminho(), ArqIni());
    }
    // A failed reading leaves the fields as they were.
    EXPECT_EQ(janela.EdIdeGru.Text(), "g.ini");

    // A folder where the file should be cannot be read either.
    fs::create_directory(ArqIni());
    EXPECT_THROW(janela.Ler_ArqIni(), ErroArquivo);
}

// A write that fails says which file and why (the system's reason), and leaves the file as it
// was: the new text goes to a temporary file first, and no temporary is left behind.
TEST_F(Configuracao, GravacaoQueFalhaDizOMotivoEGuardaOArquivoAnterior) {
    // An empty `motivo` accepts whatever reason the system gives, as long as there is one.
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::string motivo;
    };
    std::vector<Caso> casos{
        {"pasta ausente", [this] { janela.PastaPrograma = pasta.Caminho() + "/nao-existe"; },
         std::strerror(ENOENT)},
        // Each system has its own word for it.
        {"pasta no lugar do temporario", [this] { fs::create_directory(ArqIni() + ".tmp"); }, ""},
    };
    // The temporary's name is made a link to the full device, so opening it succeeds and the write
    // fails for want of space. The case depends on the name ending in ".tmp". It is left out where
    // there is no such device.
    if (const auto cheio = teste::DispositivoCheio())
        casos.push_back({"disco cheio",
                         [this, cheio] { fs::create_symlink(*cheio, ArqIni() + ".tmp"); },
                         std::strerror(ENOSPC)});
#ifndef _WIN32
    // For a user whom permissions do not stop, the save would succeed and the case would fail for
    // no reason.
    if (!teste::PermissoesNaoValem())
        casos.push_back({"pasta sem permissao de escrita",
                         [this] {
                             // The folder can still be read and entered, but no file can be
                             // created in it, so the temporary fails at its creation.
                             fs::permissions(pasta.Caminho(),
                                             fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         std::strerror(EACCES)});
#endif
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The first case moves the window to another folder, so it is brought back before the good
        // file is written. The trouble is prepared only after that.
        janela.PastaPrograma = pasta.Caminho();
        GravaIni(kArquivoCompleto);
        c.prepara();
        // Worked out after prepara(), because the message must name the folder the window holds at
        // the save, which the first case changes.
        const std::string arquivo = janela.PastaPrograma + plataforma::kSeparador + "KvNETw8.ini";
        try {
            janela.Salvar_ArqIni();
            ADD_FAILURE() << "no error";
        } catch (const ErroArquivo& e) {
            const std::string texto = e.what();
            const std::string inicio =
                cp1252("Não foi possível gravar o arquivo de configuração: ") + arquivo + " (";
            // `inicio` ends with "(", so more than one character beyond it means at least one of
            // reason before the closing ")".
            if (c.motivo.empty())
                EXPECT_TRUE(texto.starts_with(inicio) && texto.size() > inicio.size() + 1 &&
                            texto.ends_with(")"))
                    << texto;
            else
                EXPECT_EQ(texto, inicio + c.motivo + ")");
        }
        // The write permission has to be back before the next case writes its file and before the
        // folder is removed at the end.
        fs::permissions(pasta.Caminho(), fs::perms::owner_all);
        EXPECT_EQ(Le(ArqIni()), kArquivoCompleto);
        // The temporary's name may hold a folder, a link or nothing. remove_all takes a link away
        // without touching the device it leads to, and the error code covers the rest.
        std::error_code e;
        fs::remove_all(ArqIni() + ".tmp", e);
    }
}

TEST_F(Configuracao, ArquivoDeGrupo) {
    // The group file follows the same reading rules as the ini: any case for the keys, LF ends, no
    // end on the last line, and the later of two ARQDAD lines wins. Its IDEGRU line must not
    // replace the path it was read from.
    const std::string grupo = pasta.Caminho() + "/Grupo 01.txt";
    Grava(grupo,
          "; grupo da empresa\n"
          "ARQDAD=/dados/VardelD.FDB\n"
          "arqpar=/dados/VardelP.FDB\n"
          "IDEGRU=ignorada\n"
          "ARQDAD=/dados/novo/VardelD.FDB");
    janela.EdIdeGru.SetText(grupo);
    janela.Ler_ArqGru();
    EXPECT_EQ(janela.EdArqDad.Text(), "/dados/novo/VardelD.FDB");
    EXPECT_EQ(janela.EdArqPar.Text(), "/dados/VardelP.FDB");
    EXPECT_EQ(janela.EdIdeGru.Text(), grupo);
}

TEST_F(Configuracao, GrupoAusenteNaoMudaOsCaminhos) {
    // Both paths are filled beforehand to show that the failed reading does not empty them.
    janela.EdArqDad.SetText("/d.fdb");
    janela.EdArqPar.SetText("/p.fdb");
    const std::string grupo = pasta.Caminho() + "/sumiu.ini";
    // Loading the ini takes the group path without looking for the file; only Ler_ArqGru reports
    // that it is missing.
    LeIni("IDEGRU=" + grupo + "\r\n");
    EXPECT_FALSE(Existe_Arquivo(janela.EdIdeGru.Text()));
    try {
        janela.Ler_ArqGru();
        FAIL() << "no error";
    } catch (const ErroArquivo& e) {
        EXPECT_EQ(std::string(e.what()), cp1252("Arquivo de grupo não encontrado: ") + grupo);
    }
    EXPECT_EQ(janela.EdArqDad.Text(), "/d.fdb");
    EXPECT_EQ(janela.EdArqPar.Text(), "/p.fdb");
}

TEST(DivideLinhas, AceitaCrLfLfECr) {
    struct Caso {
        std::string texto;
        std::vector<std::string> linhas;
    };
    // An end closes a line and does not open a new one: "a\nb\n" has two lines and "\n" has one,
    // empty. "\r\n" is a single end, but "\n\r" is two, with an empty line between. A NUL is
    // ordinary text.
    const Caso casos[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {std::string("a\0b", 3), {std::string("a\0b", 3)}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Divide_Linhas(c.texto), c.linhas) << testing::PrintToString(c.texto);
    }
}

TEST(LerInform, ValorAteOPontoEVirgulaOuOFim) {
    struct Caso {
        const char* texto;
        const char* chave;
        const char* valor;
    };
    // The key is upper-cased before the search and the text is not, so a text in small letters is
    // never found. The first of two equal keys wins, unlike in the ini file. A key must stand
    // whole, though a space may come before it: " PSSEMP=3" is found and XPSSEMP is not. An absent
    // key and an empty value both give an empty text, so a caller cannot tell them apart.
    const Caso casos[] = {
        {"ARQNET=portal.fdb;PSSEMP=1;PSSFUN=2", "ARQNET", "portal.fdb"},
        {"ARQNET=portal.fdb;PSSEMP=1;PSSFUN=2", "PSSFUN", "2"},  // ends at the end of the text
        {"ARQNET=portal.fdb;PSSEMP=1;PSSFUN=2", "PSSEMP", "1"},
        {"ARQNET=portal.fdb;PSSEMP=1;PSSFUN=2", "arqnet", "portal.fdb"},  // key upper-cased
        {"arqnet=portal.fdb;", "ARQNET", ""},                             // the text is not
        {"ARQNET=portal.fdb;", "", ""},
        {"ARQNET=portal.fdb;", "NADA", ""},
        {"", "ARQNET", ""},
        {"A=1;A=2;", "A", "1"},
        {"URL=host:/a=b;X=1;", "URL", "host:/a=b"},
        {"A=;B=2;", "A", ""},
        {"B=2;A=", "A", ""},
        {"XPSSEMP=9;PSSEMP=1;", "PSSEMP", "1"},  // a whole key only
        {"A=1; PSSEMP=3;", "PSSEMP", "3"},
        {"XPSSEMP=9;", "PSSEMP", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ler_inform(c.texto, c.chave), c.valor) << c.texto << " / " << c.chave;
    }
}

}  // namespace
}  // namespace kv
