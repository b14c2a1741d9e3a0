/*
 * Checks how a message is split into two lines, how a dialog's answer is chosen and what the
 * console presenter prints. Mensagens hands each text and default to a presenter and keeps the
 * last text and answer. The scripted presenter supplies queued replies and records each dialog, so
 * the tests can look at both sides without a screen.
 */
#include "support/xxumsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {
namespace {

TEST(DivideMensagem, PrimeiraCerquilhaSeparaAsLinhas) {
    struct Caso {
        std::string texto, linha1, linha2;
    };
    // The cut is at the first "#" only, so "um#dois#tres" leaves "dois#tres" as the second line.
    const Caso casos[] = {
        {cp1252("Não foi possível executar#") + "UPDATE KVTBCO SET DESCRI='X'",
         cp1252("Não foi possível executar"), "UPDATE KVTBCO SET DESCRI='X'"},
        {"um#dois#tres", "um", "dois#tres"},
        {"sem linha dois", "sem linha dois", ""},
        {"#", "", ""},
        {"", "", ""},
    };
    for (const auto& c : casos) {
        const auto l = Divide_Mensagem(c.texto);
        EXPECT_EQ(l.Linha1, c.linha1) << c.texto;
        EXPECT_EQ(l.Linha2, c.linha2) << c.texto;
    }
}

TEST(Mensagens, RespostaDoBotaoOuPadraoPelaCaixaDeFechar) {
    struct Caso {
        const char* padrao;
        std::deque<std::string> roteiro;  // "" = close box
        const char* resposta;
    };
    const Caso casos[] = {
        {"N", {"N"}, "N"},  // Enter on the default button
        {"N", {"C"}, "C"},  // Esc
        {"N", {""}, "N"},   // close box
        {"S", {""}, "S"},   {"N", {"S"}, "S"},
        {"Sim", {""}, "S"},                  // only the first character of the default
        {"", {""}, ""},     {"N", {}, "N"},  // nothing scripted: the default stands
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.padrao);
        ApresentadorRoteiro roteiro;
        // Replies are queued before the call. An empty reply or an empty queue yields the default,
        // itself cut to one character.
        roteiro.Respostas = c.roteiro;
        Mensagens m(roteiro);
        EXPECT_EQ(m.Confirma_Mensagem("Confirma?", c.padrao), c.resposta);
        EXPECT_EQ(m.RespostaMensagem(), c.resposta);
        EXPECT_EQ(m.TextoMensagem(), "Confirma?");
        ASSERT_EQ(roteiro.Exibidas.size(), 1u);
        EXPECT_EQ(roteiro.Exibidas[0].Tipo, TipoDialogo::Confirmacao);
        EXPECT_EQ(roteiro.Exibidas[0].Padrao, std::string(c.padrao).substr(0, 1));
    }
}

TEST(Mensagens, MostraMensagemUsaODialogoDeOkEGuardaOUltimoTexto) {
    ApresentadorRoteiro roteiro;
    // The first "S" is Mostra_Mensagem's own default, as the reply is empty; the second must come
    // from the script, because that call passes an empty default.
    roteiro.Respostas = {"", "S"};
    Mensagens m(roteiro);
    EXPECT_EQ(m.Mostra_Mensagem("primeira#segunda"), "S");
    EXPECT_EQ(m.Mostra_Mensagem("outra", ""), "S");
    ASSERT_EQ(roteiro.Exibidas.size(), 2u);
    EXPECT_EQ(roteiro.Exibidas[0].Tipo, TipoDialogo::Mensagem);
    EXPECT_EQ(roteiro.Exibidas[1].Padrao, "");
    // The second message has no "#": its second line is empty, not the previous one.
    EXPECT_EQ(m.TextoMensagem(), "outra");
    EXPECT_EQ(Divide_Mensagem(m.TextoMensagem()).Linha2, "");
}

TEST(Mensagens, RespostaLongaDoApresentadorFicaComUmCaractere) {
    ApresentadorRoteiro roteiro;
    roteiro.Respostas = {"Cancelar"};
    Mensagens m(roteiro);
    EXPECT_EQ(m.Confirma_Mensagem("x", "S"), "C");
}

TEST(ApresentadorConsole, ImprimeAsLinhasEmUtf8ERespondeOPadrao) {
    // Declared before the console, which writes through the raw pointer, so the file is closed
    // last. If tmpfile fails the pointer is null and fclose is not called.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> arquivo(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(arquivo);
    ApresentadorConsole console(arquivo.get());
    Mensagens m(console);
    // The console presenter answers with the default, so the test needs no input.
    EXPECT_EQ(m.Confirma_Mensagem(cp1252("Não foi possível executar#DELETE"), "N"), "N");
    EXPECT_EQ(m.Mostra_Mensagem(cp1252("Atualização OK")), "S");

    // A stream that was just written must be repositioned before it is read; this also goes back
    // to the first line printed.
    std::rewind(arquivo.get());
    std::string lido;
    char buf[256];
    // fread adds no terminator, so exactly n bytes are appended; a count of zero ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, arquivo.get())) > 0;)
        lido.append(buf, n);
    // UTF-8 on POSIX; the console's code page on Windows.
    EXPECT_EQ(lido,
              plataforma::TextoConsole("Não foi possível executar\nDELETE\nAtualização OK\n"));
}

}  // namespace
}  // namespace kv
