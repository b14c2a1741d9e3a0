/*
 * Turns runs into journal lines and journal lines back into runs, and words those runs for lists,
 * details and the console. A run is spread over several lines that share its id: one opens it,
 * others add failures and warnings, and an end line brings the outcome and the counts. Reading
 * joins the rotated files and the current one, oldest first, rebuilds the runs, and then asks the
 * run marks whether a run without an end is still alive. The writers and the reader depend on the
 * same field names and codes, so a change on one side needs the other.
 */
#include "shell/historico.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <limits>
#include <map>

#include "shell/marca_execucao.h"
#include "support/arquivos.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

using Campos = std::vector<std::pair<std::string, std::string>>;

struct NomeGatilho {
    Gatilho g;
    const char* Codigo;  // in the journal
    const char* Texto;   // shown (UTF-8 source text)
};
// Codigo is written by LinhaInicio and LinhaOcupada and compared when reading, so changing one
// makes the existing journals lose that trigger. Texto can change freely.
constexpr std::array<NomeGatilho, 5> Gatilhos{{
    {Gatilho::Programacao, "programacao", "programação"},
    {Gatilho::Operador, "operador", "operador"},
    {Gatilho::Run, "--run", "--run"},
    {Gatilho::Servico, "--service", "--service"},
    {Gatilho::Resync, "--resync", "--resync"},
}};

struct NomeDesfecho {
    Desfecho d;
    const char* Codigo;  // in the journal's end line
    const char* Texto;   // shown (UTF-8 source text)
};
// Three outcomes have an empty code because no end line states them: they follow from a missing
// end line or from a line type of their own. The reader skips empty codes, so an end line with a
// blank result does not match them.
constexpr std::array<NomeDesfecho, 9> Desfechos{{
    {Desfecho::EmAndamento, "", "Em andamento"},
    {Desfecho::OK, "OK", "OK"},
    {Desfecho::Cancelada, "CANCELADA", "Cancelada (parcial)"},
    {Desfecho::CanceladaAntes, "CANCELADA_ANTES", "Cancelada antes de exportar"},
    {Desfecho::BancoIndisponivel, "BANCO_INDISPONIVEL", "Banco indisponível"},
    {Desfecho::Erro, "ERRO", "Erro"},
    {Desfecho::Recusas, "RECUSAS", "Registros recusados"},
    {Desfecho::Interrompida, "", "Interrompida"},
    {Desfecho::PastaOcupada, "", "Não iniciada"},
}};

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into `s`, which must outlive them.
std::vector<std::string_view> Divide(std::string_view s, char separador) {
    std::vector<std::string_view> partes;
    std::size_t inicio = 0;
    for (;;) {
        const auto fim = s.find(separador, inicio);
        partes.push_back(s.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio));
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    return partes;
}

template <class N>
bool Numero(std::string_view s, N& n) {
    // True when the whole text is a number. "12x" is refused but still leaves 12 in `n`, so
    // callers must look at the answer before using the value.
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "DD/MM/AAAA HH:MM:SS".
bool LeDataHora(std::string_view s, DataHora& d) {
    // Checks the layout and that each part is a number, not that the date exists.
    if (s.size() != 19 || s[2] != '/' || s[5] != '/' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':')
        return false;
    return Numero(s.substr(0, 2), d.Dia) && Numero(s.substr(3, 2), d.Mes) &&
           Numero(s.substr(6, 4), d.Ano) && Numero(s.substr(11, 2), d.Hora) &&
           Numero(s.substr(14, 2), d.Minuto) && Numero(s.substr(17, 2), d.Segundo);
}

// A field that is missing and one that is empty both come back as an empty text.
std::string Campo(const std::map<std::string, std::string, std::less<>>& campos,
                  std::string_view nome) {
    auto it = campos.find(nome);
    return it == campos.end() ? std::string() : it->second;
}

// A missing or malformed count becomes 0, so one bad field does not cost the rest of the line.
int Inteiro(const std::map<std::string, std::string, std::less<>>& campos, std::string_view nome) {
    int n = 0;
    return Numero(Campo(campos, nome), n) ? n : 0;
}

const char* CodigoDesfecho(Desfecho d) {
    for (const auto& x : Desfechos)
        if (x.d == d) return x.Codigo;
    return "";
}

// Writes "A:12,B:3", which LeGrupos splits at the commas and at the first colon of each part; a
// group code must hold neither sign.
std::string Grupos(const ExecucaoRegistrada& e) {
    std::string r;
    for (const auto& [codigo, linhas] : e.LinhasPorGrupo) {
        if (!r.empty()) r += ',';
        r += codigo + ":" + std::to_string(linhas);
    }
    return r;
}

std::vector<std::pair<std::string, int>> LeGrupos(std::string_view s) {
    std::vector<std::pair<std::string, int>> r;
    if (s.empty()) return r;
    for (std::string_view g : Divide(s, ',')) {
        const auto dois = g.find(':');
        int n = 0;
        // Skips just the broken pair: "A:12,B,C:3" still gives A and C.
        if (dois == std::string_view::npos || !Numero(g.substr(dois + 1), n)) continue;
        r.emplace_back(std::string(g.substr(0, dois)), n);
    }
    return r;
}

// Pads but never cuts, so a longer text pushes the columns after it. The width counts bytes, which
// fits one-byte Windows-1252 text and not UTF-8.
std::string Preenche(std::string s, std::size_t largura) {
    if (s.size() < largura) s.resize(largura, ' ');
    return s;
}

}  // namespace

bool ExecucaoRegistrada::Falhou() const {
    // Every outcome is listed and there is no default, so that a compiler can warn when a new one
    // is added without deciding here whether it is a failure.
    switch (desfecho) {
        case Desfecho::BancoIndisponivel:
        case Desfecho::Erro:
        case Desfecho::Recusas:
        case Desfecho::Interrompida:
            return true;
        case Desfecho::EmAndamento:
        case Desfecho::OK:
        case Desfecho::Cancelada:
        case Desfecho::CanceladaAntes:
        case Desfecho::PastaOcupada:
            break;
    }
    return false;
}

const std::string& TextoPastaOcupada() {
    // Built at the first call and kept for the whole process, so the reference returned stays
    // valid.
    static const std::string t = cp1252("outra atualização em andamento nesta pasta");
    return t;
}

std::string ArquivoHistorico(const std::string& pastaPrograma) {
    return plataforma::TextoDoCaminho(plataforma::Caminho(pastaPrograma) / NomeArquivoHistorico);
}

std::string TravaHistorico(const std::string& pastaPrograma) {
    return plataforma::TextoDoCaminho(plataforma::Caminho(pastaPrograma) / NomeTravaHistorico);
}

// Number 1 is the newest rotated file and higher numbers are older; LeArquivos depends on this
// order.
std::string ArquivoHistoricoRodado(const std::string& pastaPrograma, int n) {
    return ArquivoHistorico(pastaPrograma) + "." + std::to_string(n);
}

// Gives date and time, id, type and then name=value fields, parted by tabs and without a line end.
// The reader splits at tabs and line ends, so neither may remain inside a part: the id and the
// values go through visivel, while the type and the names are written as given. The date must fill
// the 19 characters LeDataHora expects.
std::string MontaLinhaHistorico(const DataHora& quando, const std::string& id,
                                const std::string& tipo, const Campos& campos) {
    std::string r =
        quando.DataCurta() + " " + quando.HoraCompleta() + "\t" + visivel(id) + "\t" + tipo;
    for (const auto& [nome, valor] : campos) r += "\t" + nome + "=" + visivel(valor);
    return r;
}

std::string LinhaInicio(const ExecucaoRegistrada& e) {
    std::string gatilho;
    for (const auto& g : Gatilhos)
        if (g.g == e.gatilho) gatilho = g.Codigo;
    return MontaLinhaHistorico(e.Inicio, e.Id, linha_historico::Inicio,
                               {{"gatilho", gatilho}, {"modo", e.Modo}});
}

// The text of a database failure goes under "motivo", that of the other kinds under "mensagem";
// InterpretaHistorico looks for the same names.
std::string LinhaOcorrencia(const DataHora& quando, const std::string& id,
                            const OcorrenciaExecucao& o) {
    using T = OcorrenciaExecucao::Tipo;
    switch (o.tipo) {
        case T::Banco:
            return MontaLinhaHistorico(
                quando, id, linha_historico::Banco,
                {{"banco", o.Banco}, {"arquivo", o.Arquivo}, {"motivo", o.Mensagem}});
        case T::Recusa:
            return MontaLinhaHistorico(quando, id, linha_historico::Recusa,
                                       {{"banco", o.Banco},
                                        {"tabela", o.Tabela},
                                        {"chave", o.Chave},
                                        {"mensagem", o.Mensagem}});
        case T::Erro:
            break;
    }
    return MontaLinhaHistorico(quando, id, linha_historico::Erro, {{"mensagem", o.Mensagem}});
}

std::string LinhaAviso(const DataHora& quando, const std::string& id, const std::string& texto) {
    return MontaLinhaHistorico(quando, id, linha_historico::Aviso, {{"mensagem", texto}});
}

// The one line such a run needs: it gives the start and, by its type, the outcome. The reader does
// not use "motivo", which is there for whoever opens the journal.
std::string LinhaOcupada(const ExecucaoRegistrada& e) {
    std::string gatilho;
    for (const auto& g : Gatilhos)
        if (g.g == e.gatilho) gatilho = g.Codigo;
    return MontaLinhaHistorico(
        e.Inicio, e.Id, linha_historico::Ocupada,
        {{"gatilho", gatilho}, {"modo", e.Modo}, {"motivo", TextoPastaOcupada()}});
}

// Tratados may be -1 in memory, meaning not known; it is written as 0 at least, since in the
// journal it is the missing field that says not known.
std::string LinhaFim(const DataHora& quando, const ExecucaoRegistrada& e) {
    return MontaLinhaHistorico(quando, e.Id, linha_historico::Fim,
                               {{"resultado", CodigoDesfecho(e.desfecho)},
                                {"duracao", std::to_string(e.Duracao)},
                                {"lidos", std::to_string(e.Lidos)},
                                {"tratados", std::to_string(std::max(e.Tratados, 0))},
                                {"inc", std::to_string(e.Incluidos)},
                                {"alt", std::to_string(e.Alterados)},
                                {"recusados", std::to_string(e.Recusados)},
                                {"grupos", Grupos(e)}});
}

// Goes through the text once, in order: a line adds to the run opened earlier under its id. Lines
// it cannot use are skipped, so a damaged one costs no more than itself, unless it was the start
// of its run.
std::vector<ExecucaoRegistrada> InterpretaHistorico(const std::string& texto) {
    std::vector<ExecucaoRegistrada> execucoes;
    // Holds positions and not pointers, as the vector moves its elements when it grows.
    std::map<std::string, std::size_t, std::less<>> porId;
    for (const std::string& linha : Divide_Linhas(texto)) {
        const auto partes = Divide(linha, '\t');
        // Date, id and type are the least a line needs; blank lines stop here.
        if (partes.size() < 3) continue;
        DataHora quando;
        if (!LeDataHora(partes[0], quando)) continue;
        const std::string id(partes[1]);
        const std::string_view tipo = partes[2];
        std::map<std::string, std::string, std::less<>> campos;
        for (std::size_t i = 3; i < partes.size(); ++i) {
            // Cut at the first equals sign, so a value may contain more of them: "motivo=a=b"
            // gives "a=b". If a name comes twice, emplace keeps the first.
            const auto igual = partes[i].find('=');
            if (igual == std::string_view::npos) continue;
            campos.emplace(std::string(partes[i].substr(0, igual)),
                           std::string(partes[i].substr(igual + 1)));
        }

        if (tipo == linha_historico::Inicio || tipo == linha_historico::Ocupada) {
            ExecucaoRegistrada e;
            e.Id = id;
            e.Inicio = quando;
            const std::string g = Campo(campos, "gatilho");
            for (const auto& x : Gatilhos)
                if (g == x.Codigo) e.gatilho = x.g;
            e.Modo = Campo(campos, "modo");
            if (tipo == linha_historico::Ocupada) e.desfecho = Desfecho::PastaOcupada;
            // If an id comes again, the lines that follow belong to the later run.
            porId[id] = execucoes.size();
            execucoes.push_back(std::move(e));
            continue;
        }
        // Lines of a run whose start went with a rotated file are left out.
        const auto it = porId.find(id);
        if (it == porId.end()) continue;
        ExecucaoRegistrada& e = execucoes[it->second];
        using T = OcorrenciaExecucao::Tipo;
        if (tipo == linha_historico::Banco) {
            e.Falhas.push_back({T::Banco,
                                Campo(campos, "banco"),
                                Campo(campos, "arquivo"),
                                {},
                                {},
                                Campo(campos, "motivo")});
        } else if (tipo == linha_historico::Recusa) {
            e.Falhas.push_back({T::Recusa,
                                Campo(campos, "banco"),
                                {},
                                Campo(campos, "tabela"),
                                Campo(campos, "chave"),
                                Campo(campos, "mensagem")});
        } else if (tipo == linha_historico::Erro) {
            e.Falhas.push_back({T::Erro, {}, {}, {}, {}, Campo(campos, "mensagem")});
        } else if (tipo == linha_historico::Aviso) {
            e.Avisos.push_back(Campo(campos, "mensagem"));
        } else if (tipo == linha_historico::Fim) {
            const std::string r = Campo(campos, "resultado");
            e.desfecho = Desfecho::Erro;  // an outcome this version does not know
            // A known code replaces the Erro set above.
            for (const auto& x : Desfechos)
                if (*x.Codigo != '\0' && r == x.Codigo) e.desfecho = x.d;
            long duracao = 0;
            if (Numero(Campo(campos, "duracao"), duracao)) e.Duracao = duracao;
            e.Lidos = Inteiro(campos, "lidos");
            // Older journals do not say how many rows were handled.
            int tratados = 0;
            // -1 is kept apart from 0, which would say that no row was handled; Registros words
            // the two differently.
            e.Tratados = Numero(Campo(campos, "tratados"), tratados) ? tratados : -1;
            e.Incluidos = Inteiro(campos, "inc");
            e.Alterados = Inteiro(campos, "alt");
            e.Recusados = Inteiro(campos, "recusados");
            e.LinhasPorGrupo = LeGrupos(Campo(campos, "grupos"));
        } else if (tipo == linha_historico::Interrompida) {
            // Does not overwrite the outcome of a run that is already over.
            if (!e.Terminada()) e.desfecho = Desfecho::Interrompida;
        }
    }
    return execucoes;
}

namespace {

// The runs of the current file and the `rodados` newest rotated files, oldest first; a run
// without an end line is EmAndamento while its process still holds it, otherwise Interrompida.
std::vector<ExecucaoRegistrada> LeArquivos(const std::string& pastaPrograma, int rodados) {
    std::vector<std::string> arquivos;
    // Counts up from the newest file and puts each one at the front, so the oldest ends up first.
    // It stops at the first missing number, so files beyond a gap are not read.
    for (int n = 1; n <= rodados && Existe_Arquivo(ArquivoHistoricoRodado(pastaPrograma, n)); ++n)
        arquivos.insert(arquivos.begin(), ArquivoHistoricoRodado(pastaPrograma, n));
    arquivos.push_back(ArquivoHistorico(pastaPrograma));
    std::string texto;
    for (const auto& a : arquivos) {
        if (!Existe_Arquivo(a)) continue;
        try {
            texto += Le_Arquivo(a, "");
            // Closes a last line that has no line end, which would otherwise run into the first
            // line of the next file.
            texto += "\r\n";
        } catch (const ErroArquivo&) {
            // An unreadable old file leaves its runs out.
        }
    }
    // The files are read as one text, so a run that starts in one file and ends in the next comes
    // out whole.
    auto execucoes = InterpretaHistorico(texto);
    const std::string trava = TravaHistorico(pastaPrograma);
    for (auto& e : execucoes)
        if (!e.Terminada() && !MarcaExecucao::EmAndamento(trava, e.Id))
            e.desfecho = Desfecho::Interrompida;
    return execucoes;
}

}  // namespace

std::vector<ExecucaoRegistrada> LeHistorico(const std::string& pastaPrograma, std::size_t maximo) {
    // Oldest first: the rotated files from the last one, then the current one.
    auto execucoes = LeArquivos(pastaPrograma, std::numeric_limits<int>::max());
    // Drops the oldest: with 10 runs and a `maximo` of 3, the first 7 go.
    if (execucoes.size() > maximo)
        execucoes.erase(execucoes.begin(),
                        execucoes.begin() + static_cast<std::ptrdiff_t>(execucoes.size() - maximo));
    return execucoes;
}

std::vector<ExecucaoRegistrada> LeHistoricoRecente(
    const std::string& pastaPrograma,
    const std::function<bool(const std::vector<ExecucaoRegistrada>&)>& basta) {
    std::vector<ExecucaoRegistrada> execucoes;
    // Starts with the current file alone and takes in one older file per turn until `basta` is
    // content or no older file is left. Each turn reads everything again, because a run whose end
    // is in one file may have its start in the one before. `basta` can therefore see the same runs
    // several times, and the result may hold more than it asked for.
    for (int rodados = 0;; ++rodados) {
        execucoes = LeArquivos(pastaPrograma, rodados);
        if (basta(execucoes) || !Existe_Arquivo(ArquivoHistoricoRodado(pastaPrograma, rodados + 1)))
            return execucoes;
    }
}

std::string TextoGatilho(Gatilho g) {
    for (const auto& x : Gatilhos)
        if (x.g == g) return cp1252(x.Texto);
    return {};
}

std::string TextoDesfecho(Desfecho d) {
    for (const auto& x : Desfechos)
        if (x.d == d) return cp1252(x.Texto);
    return {};
}

namespace {

// The rows of the counts: what a cancelled run selected is not what it handled, the rest waits
// in the queue.
std::string Registros(const ExecucaoRegistrada& e, const char* processados) {
    // `processados` is the wording for runs that were not cancelled and brings its own leading
    // space.
    if (e.desfecho != Desfecho::Cancelada) return std::to_string(e.Lidos) + processados;
    if (e.Tratados < 0) return std::to_string(e.Lidos) + " registros selecionados";
    // With 100 selected and 30 handled: "30 de 100 registros tratados, 70 não tratados ficaram na
    // fila". The rest is held at 0 in case more were handled than selected.
    return std::to_string(e.Tratados) + " de " + std::to_string(e.Lidos) + " registros tratados, " +
           std::to_string(std::max(e.Lidos - e.Tratados, 0)) +
           cp1252(" não tratados ficaram na fila");
}

}  // namespace

std::string ContagemExecucao(const ExecucaoRegistrada& e) {
    std::string r = Registros(e, " Registros processados") + ", " + std::to_string(e.Incluidos) +
                    " Inc, " + std::to_string(e.Alterados) + " Alt";
    // Refusals are named just when there are some, so a usual run reads "120 Registros
    // processados, 5 Inc, 3 Alt".
    if (e.Recusados > 0) r += ", " + std::to_string(e.Recusados) + " recusados";
    return r;
}

// The three outcomes that return at once have no counts; the others get their status followed by
// ContagemExecucao. The failures share one status text, and what went wrong is told by the
// occurrences.
std::string ResumoExecucao(const ExecucaoRegistrada& e) {
    std::string status;
    switch (e.desfecho) {
        case Desfecho::EmAndamento:
            return cp1252("Atualização em andamento");
        case Desfecho::Interrompida:
            return cp1252("Atualização interrompida");
        case Desfecho::PastaOcupada:
            return cp1252("Atualização não iniciada: ") + TextoPastaOcupada();
        case Desfecho::OK:
            status = cp1252("Atualização OK");
            break;
        case Desfecho::Cancelada:
            status = cp1252("Atualização cancelada (parcial)");
            break;
        case Desfecho::CanceladaAntes:
            status = cp1252("Atualização cancelada");
            break;
        case Desfecho::BancoIndisponivel:
        case Desfecho::Erro:
        case Desfecho::Recusas:
            status = cp1252("Falha na última Atualização");
            break;
    }
    return status + " - " + ContagemExecucao(e);
}

Cor CorExecucao(const ExecucaoRegistrada& e) {
    if (e.Falhou()) return cores::Vermelho;
    // Black is left for runs that neither failed nor ended well: cancelled, not started or still
    // going.
    return e.desfecho == Desfecho::OK ? cores::VerdeEscuro : cores::Preto;
}

std::string TextoDuracao(long segundos) {
    if (segundos < 0) segundos = 0;
    char b[32];
    // 3725 seconds give "01:02:05". The hours do not wrap into days: 360000 seconds give
    // "100:00:00".
    std::snprintf(b, sizeof b, "%02ld:%02ld:%02ld", segundos / 3600, segundos / 60 % 60,
                  segundos % 60);
    return b;
}

std::string TextoOcorrencia(const OcorrenciaExecucao& o) {
    using T = OcorrenciaExecucao::Tipo;
    switch (o.tipo) {
        case T::Banco: {
            // The message may be empty, as for a light that closed without giving its reason; the
            // text then ends after the colon.
            std::string r = cp1252("Não foi possível abrir o banco (") + o.Banco + ")";
            if (!o.Arquivo.empty()) r += " " + o.Arquivo;
            return r + ": " + o.Mensagem;
        }
        case T::Recusa: {
            std::string r = cp1252("Registro recusado");
            if (!o.Banco.empty()) r += " (" + o.Banco + ")";
            return r + ": " + o.Tabela + " " + o.Chave + ": " + o.Mensagem;
        }
        case T::Erro:
            break;
    }
    return cp1252("A atualização foi interrompida por um erro: ") + o.Mensagem;
}

// The widths 11 and 19 fit "programação" and "Cancelada (parcial)"; "Cancelada antes de exportar"
// is longer and shifts what follows. The padding is left over when nothing comes after the
// outcome, and is trimmed at the end.
std::string LinhaListaHistorico(const ExecucaoRegistrada& e) {
    std::string r = e.Inicio.DataCurta() + " " + e.Inicio.HoraCompleta() + "  " +
                    Preenche(TextoGatilho(e.gatilho), 11) + "  " +
                    Preenche(TextoDesfecho(e.desfecho), 19);
    if (e.desfecho == Desfecho::PastaOcupada) {
        r += "  " + TextoPastaOcupada();
    } else if (e.desfecho == Desfecho::EmAndamento || e.desfecho == Desfecho::Interrompida) {
        // No end line: no counts to show.
    } else {
        r += "  " + Registros(e, " registros") + ", " + std::to_string(e.Incluidos) + " Inc, " +
             std::to_string(e.Alterados) + " Alt, " + std::to_string(e.Recusados) + " recusados, " +
             TextoDuracao(e.Duracao);
    }
    if (!e.Falhas.empty()) {
        // One run takes one line, so just the first failure is shown: with three of them, its text
        // is followed by "(+2)".
        r += "  " + TextoOcorrencia(e.Falhas.front());
        if (e.Falhas.size() > 1) r += " (+" + std::to_string(e.Falhas.size() - 1) + ")";
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

namespace {

// The counts of a run that never wrote its end are not known; one that never started has none.
bool TemContagem(const ExecucaoRegistrada& e) {
    return e.desfecho != Desfecho::EmAndamento && e.desfecho != Desfecho::Interrompida &&
           e.desfecho != Desfecho::PastaOcupada;
}

}  // namespace

std::array<std::string, ColunasHistorico> ColunasListaHistorico(const ExecucaoRegistrada& e) {
    std::array<std::string, ColunasHistorico> c;
    c[ColunaHistorico::Data] = e.Inicio.DataCurta() + " " + e.Inicio.HoraCompleta();
    c[ColunaHistorico::Origem] = TextoGatilho(e.gatilho);
    c[ColunaHistorico::Resultado] = TextoDesfecho(e.desfecho);
    // Without counts these cells stay empty, so that an unknown number is not taken for 0.
    if (TemContagem(e)) {
        // A cancelled run handled part of what it selected.
        c[ColunaHistorico::Registros] =
            e.desfecho == Desfecho::Cancelada && e.Tratados >= 0
                ? std::to_string(e.Tratados) + " de " + std::to_string(e.Lidos)
                : std::to_string(e.Lidos);
        c[ColunaHistorico::Inc] = std::to_string(e.Incluidos);
        c[ColunaHistorico::Alt] = std::to_string(e.Alterados);
        c[ColunaHistorico::Recusados] = std::to_string(e.Recusados);
        c[ColunaHistorico::Duracao] = TextoDuracao(e.Duracao);
    }
    return c;
}

const std::array<std::string, ColunasHistorico>& TitulosHistorico() {
    // The titles must keep the order of ColunaHistorico, which ColunasListaHistorico uses to place
    // its cells.
    static const std::array<std::string, ColunasHistorico> titulos{
        "Data", "Origem", "Resultado", "Registros", "Inc", "Alt", "Recusados", cp1252("Duração")};
    return titulos;
}

// Builds the text from the heading and summary, the explanation of an unfinished run, the groups,
// the failures and the warnings. The lines end in "\n" alone, and the pieces in UTF-8 are
// converted as they are added.
std::string DetalhesExecucao(const ExecucaoRegistrada& e) {
    std::string texto = cp1252("Atualização de ") + e.Inicio.DataCurta() + " " +
                        e.Inicio.HoraCompleta() + " (" + TextoGatilho(e.gatilho);
    if (!e.Modo.empty()) texto += ", modo " + e.Modo;
    texto += ")\n" + ResumoExecucao(e) + "\n";
    // What a run that did not go to its end left behind (UTF-8 source texts).
    struct Explicacao {
        Desfecho desfecho;
        const char* texto;
    };
    static constexpr Explicacao Explicacoes[] = {
        {Desfecho::Cancelada,
         "Cancelada antes do fim: os registros não tratados ficaram na fila para a próxima "
         "atualização.\n"},
        {Desfecho::PastaOcupada,
         "Não iniciada: outra atualização desta pasta estava em andamento (a janela ou o "
         "--service); a próxima atualização programada tenta de novo.\n"},
        {Desfecho::CanceladaAntes,
         "Parada pedida antes da exportação: nada foi exportado e a fila espera a "
         "próxima atualização.\n"},
        {Desfecho::Interrompida,
         "O programa parou antes do fim da atualização (encerrado à força ou "
         "falta de energia); as linhas não tratadas continuam na fila.\n"},
    };
    // An outcome that is not in the table, such as OK or a failure, adds nothing here.
    for (const auto& x : Explicacoes)
        if (e.desfecho == x.desfecho) texto += cp1252(x.texto);
    if (!e.LinhasPorGrupo.empty()) {
        texto += "Registros por grupo:";
        for (const auto& [grupo, linhas] : e.LinhasPorGrupo)
            texto += " " + grupo + ": " + std::to_string(linhas) + ";";
        // Turns the last semicolon into the line end: " A: 12; B: 3;" closes as " A: 12; B: 3" and
        // a new line.
        texto.back() = '\n';
    }
    texto += "\n";
    if (e.Falhas.empty()) {
        texto += "Nenhuma falha registrada.";
    } else {
        for (const auto& f : e.Falhas) texto += TextoOcorrencia(f) + "\n";
    }
    // Messages of a run nobody started by hand, which no dialog showed.
    if (!e.Avisos.empty()) {
        texto += "\n\nMensagens:\n";
        for (const auto& a : e.Avisos) texto += a + "\n";
    }
    return texto;
}

// The runs go to `saida` and the notice of an empty journal to `erros`, so redirected output holds
// nothing but run lines.
void MostraHistorico(const std::string& pastaPrograma, std::size_t maximo, std::FILE* saida,
                     std::FILE* erros) {
    const auto execucoes = LeHistorico(pastaPrograma, maximo);
    if (execucoes.empty()) {
        std::fprintf(erros, "%s\n",
                     textoConsole(cp1252("Nenhuma atualização registrada em ") +
                                  ArquivoHistorico(pastaPrograma))
                         .c_str());
        return;
    }
    for (const auto& e : execucoes)
        std::fprintf(saida, "%s\n", textoConsole(LinhaListaHistorico(e)).c_str());
    // Pushes the buffered lines out now, so they are not held back while the program goes on.
    std::fflush(saida);
}

}  // namespace kv
