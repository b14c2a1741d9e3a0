#include "shell/configuracao.h"

#include <algorithm>
#include <array>

#include "shell/kvuini.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

const std::string& DescricaoArqIni() {
    static const std::string d = cp1252("de configuração");
    return d;
}
constexpr const char* DescricaoArqGru = "de grupo";

bool EhDia(const std::string& chave) {
    return std::find(Tkvfini::CodigosDia.begin(), Tkvfini::CodigosDia.end(), chave) !=
           Tkvfini::CodigosDia.end();
}

// A value goes back on one line: a line end inside it would split it into a line of its own.
std::string UmaLinha(std::string v) {
    std::erase_if(v, [](char c) { return c == '\r' || c == '\n'; });
    return v;
}

}  // namespace

std::optional<LinhaConfiguracao> Interpreta_Linha(std::string_view linha) {
    const auto igual = linha.find('=');
    if (linha.empty() || igual == std::string_view::npos) return std::nullopt;
    return LinhaConfiguracao{maiusculas(corta(linha.substr(0, igual), TamanhoChave)),
                             std::string(linha.substr(igual + 1))};
}

std::vector<LinhaConfiguracao> Le_Linhas_Configuracao(const std::string& caminho,
                                                      std::string_view descricao) {
    std::vector<LinhaConfiguracao> r;
    for (const auto& linha : Divide_Linhas(Le_Arquivo(caminho, descricao))) {
        if (auto l = Interpreta_Linha(linha)) r.push_back(std::move(*l));
    }
    return r;
}

std::string Caminho_ArqIni(const std::string& pastaPrograma) {
    return pastaPrograma + plataforma::kSeparador + NomeArqIni;
}

void Aplica_Linha_Dia(DiaProgramacao& dia, std::string_view valor) {
    // A bare "SEG=" has no first character to decide the box by: the day stays as it is.
    if (valor.empty()) return;
    dia.CkDia.SetChecked(valor.front() == 'S');
    std::string v(valor);
    for (CampoTexto* campo : {&dia.EdDas, &dia.EdAs, &dia.EdCada}) {
        const auto doisPontos = v.find(':');
        if (doisPontos == std::string::npos) break;
        // Two characters before the colon and two after; a colon near the start gives a
        // shorter piece instead of reaching before the text.
        const std::size_t inicio = doisPontos >= 2 ? doisPontos - 2 : 0;
        campo->SetText(v.substr(inicio, doisPontos + 3 - inicio));
        v[doisPontos] = 'x';
    }
}

std::string Valor_Linha_Dia(const DiaProgramacao& dia) {
    return std::string(dia.CkDia.Checked() ? "SIM" : "NAO") + " das " + dia.EdDas.Text() + " as " +
           dia.EdAs.Text() + " a cada " + dia.EdCada.Text() + " hrs";
}

// ---- Tkvfini: the configuration file and the group file ----

void Tkvfini::Ler_ArqIni() {
    // The whole file is read before anything changes: a file that cannot be read leaves the
    // window and the settings as they were.
    const std::string caminho = Caminho_ArqIni(PastaPrograma);
    const auto linhas = Divide_Linhas(Le_Arquivo(caminho, DescricaoArqIni()));

    std::vector<std::string> desconhecidas;
    for (const auto& linha : linhas) {
        const auto l = Interpreta_Linha(linha);
        if (!l) {
            // Not a setting, but kept on save like any line this version does not know.
            if (!linha.empty()) desconhecidas.push_back(linha);
            continue;
        }
        const std::string& v = l->Valor;
        if (l->Chave == "IDEGRU") {
            EdIdeGru.SetText(v);
        } else if (l->Chave == "ARQDLL") {
            BibliotecaCliente = v;
        } else if (l->Chave == "ARQWOR") {
            ArquivoNetLocal = v;
        } else if (EhDia(l->Chave)) {
            Aplica_Linha_Dia(Dia(l->Chave), v);
        } else if (l->Chave == "ULT") {
            if (v.size() >= 10) LbDataUltAtu.SetCaption(v.substr(0, 10));
            if (v.size() >= 16) LbHoraUltAtu.SetCaption(v.substr(11, 5));
            if (v.size() >= 18) LbDiaSemUltAtu.SetCaption(v.substr(17));
        } else if (l->Chave == "MIN") {
            if (v.size() >= 5) TempoVisivel = v.substr(0, 5);
        } else {
            desconhecidas.push_back(linha);
        }
    }
    LinhasDesconhecidas = std::move(desconhecidas);
}

void Tkvfini::Salvar_ArqIni() {
    std::vector<std::string> linhas;
    linhas.push_back("IDEGRU=" + EdIdeGru.Text());
    linhas.push_back("ARQDLL=" + BibliotecaCliente);
    linhas.push_back("ARQWOR=" + ArquivoNetLocal);
    for (const char* codigo : CodigosDia) {
        linhas.push_back(std::string(codigo) + "=" + Valor_Linha_Dia(Dia(codigo)));
    }
    linhas.push_back("ULT=" + LbDataUltAtu.Caption() + " " + LbHoraUltAtu.Caption() + " " +
                     LbDiaSemUltAtu.Caption());
    // The visible time is not a setting the window edits: the file always gets the default.
    linhas.push_back("MIN=00:05");
    linhas.insert(linhas.end(), LinhasDesconhecidas.begin(), LinhasDesconhecidas.end());

    std::string conteudo;
    for (const auto& linha : linhas) conteudo += UmaLinha(linha) + "\r\n";
    Grava_Arquivo(Caminho_ArqIni(PastaPrograma), conteudo, DescricaoArqIni());
}

void Tkvfini::Grava_ULT() {
    const std::string caminho = Caminho_ArqIni(PastaPrograma);
    // Gone meanwhile: the settings the window holds are all there is to write.
    if (!Existe_Arquivo(caminho)) {
        Salvar_ArqIni();
        return;
    }
    const std::string linhaUlt = "ULT=" + LbDataUltAtu.Caption() + " " + LbHoraUltAtu.Caption() +
                                 " " + LbDiaSemUltAtu.Caption();
    const std::string texto = Le_Arquivo(caminho, DescricaoArqIni());
    // Every byte but the ULT lines stays as it is, line ends included.
    std::string novo;
    bool escrito = false;
    std::size_t i = 0;
    while (i < texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", i);
        if (fim == std::string::npos) fim = texto.size();
        std::size_t proxima = fim;
        if (proxima < texto.size() && texto[proxima] == '\r') ++proxima;
        if (proxima < texto.size() && texto[proxima] == '\n' &&
            (proxima == fim || texto[fim] == '\r'))
            ++proxima;
        const std::string_view linha(texto.data() + i, fim - i);
        const auto l = Interpreta_Linha(linha);
        if (l && l->Chave == "ULT") {
            novo += UmaLinha(linhaUlt);
            escrito = true;
        } else {
            novo.append(linha);
        }
        novo.append(texto, fim, proxima - fim);
        i = proxima;
    }
    if (!escrito) {
        if (!novo.empty() && novo.back() != '\n' && novo.back() != '\r') novo += "\r\n";
        novo += UmaLinha(linhaUlt) + "\r\n";
    }
    Grava_Arquivo(caminho, novo, DescricaoArqIni());
}

void Tkvfini::Ler_ArqGru() {
    // The path is used as the field holds it.
    for (const auto& l : Le_Linhas_Configuracao(EdIdeGru.Text(), DescricaoArqGru)) {
        if (l.Chave == "ARQDAD") {
            EdArqDad.SetText(l.Valor);
        } else if (l.Chave == "ARQPAR") {
            EdArqPar.SetText(l.Valor);
        }
    }
}

}  // namespace kv
