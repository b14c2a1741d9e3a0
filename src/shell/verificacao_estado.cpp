/*
 * Turns the run journal into a state and one line of text for a monitoring system. VerificaEstado
 * first makes sure there is a journal it can read, then loads the runs, counts the queue if asked
 * and passes everything to AvaliaExecucoes, which judges from its arguments. The critical age
 * comes from the options or is worked out from the weekly timetable. While the verdict is put
 * together the state can only get worse. The line is Windows-1252, so accented literals go through
 * cp1252 before they are joined to it.
 */
#include "shell/verificacao_estado.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "db/Kvddad.h"
#include "fb/conexao.h"
#include "shell/configuracao.h"
#include "support/ajustes.h"
#include "support/arquivos.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

constexpr long long Dia = 24 * 3600;
constexpr int MinutosSemana = 7 * 24 * 60;
// The timetable's days in KvNETw8.ini, Monday first.
constexpr const char* CodigosDia[7] = {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"};

// A text on the monitoring line: one line, control characters shown as everywhere else, and
// no "|", which would start the measurements.
std::string Limpo(std::string_view v) {
    std::string r = visivel(v);
    // A journal text such as "a|b" comes out as "a/b", so the line's first "|" is the one put
    // before the measurements.
    std::replace(r.begin(), r.end(), '|', '/');
    return r;
}

const char* NomeEstado(EstadoMonitor e) {
    switch (e) {
        case EstadoMonitor::OK:
            return "OK";
        case EstadoMonitor::Alerta:
            return "ALERTA";
        case EstadoMonitor::Critico:
            return "CRÍTICO";
        case EstadoMonitor::Desconhecido:
            // Leaves the switch instead of returning, so a value outside the enum gets this same
            // name.
            break;
    }
    return "DESCONHECIDO";
}

std::string Quando(const DataHora& d) {
    return d.DataCurta() + " " + d.HoraCompleta();
}

// "45 min", "5 h 20 min", "3 dias e 4 h".
std::string Tempo(long long segundos) {
    // A negative span counts as zero and odd seconds are dropped: 119 s gives "1 min".
    const long long minutos = std::max(segundos, 0LL) / 60;
    if (minutos < 60) return std::to_string(minutos) + " min";
    // Hours run up to "47 h 59 min". Days therefore start at 2, and the plural "dias" fits every
    // number.
    if (minutos < 48 * 60) {
        std::string r = std::to_string(minutos / 60) + " h";
        if (minutos % 60 != 0) r += " " + std::to_string(minutos % 60) + " min";
        return r;
    }
    std::string r = std::to_string(minutos / (24 * 60)) + " dias";
    // 4560 minutes are 3 whole days; 4560 / 60 = 76 hours and 76 % 24 = 4, which gives "3 dias e 4
    // h". The minutes left over are not shown.
    if (minutos / 60 % 24 != 0) r += " e " + std::to_string(minutos / 60 % 24) + " h";
    return r;
}

// The text must already be Windows-1252, since only the state's name is converted here. No
// measurements follow it.
ResultadoVerificacao Desconhecido(const std::string& texto) {
    return {EstadoMonitor::Desconhecido, std::string("KVNETW8 ") +
                                             cp1252(NomeEstado(EstadoMonitor::Desconhecido)) +
                                             " - " + Limpo(texto)};
}

// "HH:MM" in minutes of the day.
std::optional<int> Minutos(std::string_view t) {
    if (t.size() != 5 || t[2] != ':') return std::nullopt;
    int h = 0, m = 0;
    const auto lh = std::from_chars(t.data(), t.data() + 2, h);
    const auto lm = std::from_chars(t.data() + 3, t.data() + 5, m);
    // from_chars succeeds even when it stops early, as on "8x:30", so the end pointers must show
    // that both digits were used. "08:30" gives 510.
    if (lh.ec != std::errc() || lh.ptr != t.data() + 2 || lm.ec != std::errc() ||
        lm.ptr != t.data() + 5 || h > 23 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

}  // namespace

long long LimiteCriticoDaProgramacao(const std::vector<std::string>& dias) {
    // The minutes of the week at which the timetable starts a run. A day's times are found by
    // their colons, as the configuration file is read; from its first time the day is stepped by
    // its interval while the time reached is not past its last time, and not past midnight.
    std::vector<int> inicios;
    for (std::size_t d = 0; d < dias.size() && d < 7; ++d) {
        std::string v = dias[d];
        std::optional<int> tempos[3];
        for (auto& tempo : tempos) {
            const auto doisPontos = v.find(':');
            if (doisPontos == std::string::npos) break;
            // Takes two characters on each side of the colon: in "das 08:00" the colon is at 6, so
            // the five characters from 4 are "08:00". A colon too near the start or end gives a
            // shorter text, which Minutos refuses.
            const std::size_t inicio = doisPontos >= 2 ? doisPontos - 2 : 0;
            tempo = Minutos(std::string_view(v).substr(inicio, doisPontos + 3 - inicio));
            // Hides this colon so that the next search finds the following time. A refused time
            // still uses up its place, which keeps the order from, to, interval.
            v[doisPontos] = 'x';
        }
        const auto& [das, as, cada] = tempos;
        if (!das) continue;  // no from-time: the day starts no run
        const int base = static_cast<int>(d) * 24 * 60;
        int t = *das;
        inicios.push_back(base + t);
        // With 08:00, 18:00 and 02:00, t goes from 480 in steps of 120. At 1080 it is not yet past
        // the last time, so 1200 (20:00) is added as well before the loop ends.
        while (as && cada && *cada > 0 && t <= *as) {
            t += *cada;
            // A start past midnight would land among those of the next day, which has its own
            // entry.
            if (t >= 24 * 60) break;
            inicios.push_back(base + t);
        }
    }
    if (inicios.empty()) return Dia;
    std::sort(inicios.begin(), inicios.end());
    // The gap over the end of the week, from the last start to the first one of the next week. A
    // single start in the week gives the full 10080 minutes, and the loop below then adds nothing.
    int maior = inicios.front() + MinutosSemana - inicios.back();
    for (std::size_t i = 1; i < inicios.size(); ++i)
        maior = std::max(maior, inicios[i] - inicios[i - 1]);
    // The 08:00 to 20:00 starts above, on all seven days, leave 720 minutes overnight: 2 * 720 *
    // 60 = 86400 s. The long long factor comes first so that the product is not computed in int.
    return 2LL * maior * 60;
}

long long LimiteCriticoPadrao(const std::string& pastaPrograma) {
    std::vector<std::string> dias(7);
    try {
        for (const auto& l :
             Le_Linhas_Configuracao(Caminho_ArqIni(pastaPrograma), "de configuração")) {
            // A repeated day key keeps its last value. A day that is not in the file stays empty
            // and schedules nothing.
            for (std::size_t d = 0; d < 7; ++d)
                if (l.Chave == CodigosDia[d]) dias[d] = l.Valor;
        }
    } catch (const ErroArquivo&) {
        return Dia;
    }
    return LimiteCriticoDaProgramacao(dias);
}

ContagemFila ContaFila(const std::string& pastaPrograma) {
    // Whatever standard exception is thrown on the way, from a missing file to a refused
    // connection, ends as the Erro text, so a failed count does not stop the rest of the check.
    try {
        std::string grupo, biblioteca;
        for (const auto& l :
             Le_Linhas_Configuracao(Caminho_ArqIni(pastaPrograma), "de configuração")) {
            if (l.Chave == "IDEGRU")
                grupo = l.Valor;
            else if (l.Chave == "ARQDLL")
                biblioteca = l.Valor;
        }
        std::string dados;
        // IDEGRU holds the path of the group file, and that file names the database in ARQDAD.
        if (!grupo.empty()) {
            for (const auto& l : Le_Linhas_Configuracao(grupo, "de grupo"))
                if (l.Chave == "ARQDAD") dados = l.Valor;
        }
        if (dados.empty())
            return {std::nullopt, cp1252("o arquivo de grupo não indica o banco de dados da "
                                         "folha (ARQDAD)")};
        Conexao conexao;
        conexao.DefineBiblioteca(biblioteca);
        CarregaParametros(conexao, pastaPrograma, "VardelD.INI",
                          AjustesLocais::Carrega(pastaPrograma));
        // Set after the parameter file is loaded, so that the database from the group file is the
        // one in place when the connection opens.
        conexao.Parametros().Define(param::Database, dados);
        conexao.Abrir();
        // Outside a run's transaction a select reads in a read-only transaction of its own.
        const Cursor c = conexao.Selecionar("SELECT COUNT(*) AS LINHAS FROM KVWNET");
        long long n = 0;
        const std::string& v = c.Campo("LINHAS");
        std::from_chars(v.data(), v.data() + v.size(), n);
        return {n, {}};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

ResultadoVerificacao AvaliaExecucoes(const std::vector<ExecucaoRegistrada>& execucoes,
                                     const DataHora& agora, std::optional<long long> alerta,
                                     long long critico, const std::optional<ContagemFila>& fila) {
    const ExecucaoRegistrada* ultima = nullptr;     // the last run that ended
    const ExecucaoRegistrada* boa = nullptr;        // the last one that went well
    const ExecucaoRegistrada* andamento = nullptr;  // one going on now
    // The runs come oldest first, so each later match replaces the earlier one. The pointers refer
    // to elements of execucoes and hold as long as the caller's vector is unchanged.
    for (const auto& e : execucoes) {
        if (e.Concluida()) ultima = &e;
        if (e.desfecho == Desfecho::OK) boa = &e;
        if (e.desfecho == Desfecho::EmAndamento) andamento = &e;
    }
    // Covers an empty journal too, which is why front() can be used further down.
    if (!ultima) {
        std::string texto = cp1252("nenhuma atualização terminada registrada");
        if (andamento)
            texto += cp1252("; atualização em andamento desde ") + Quando(andamento->Inicio);
        return Desconhecido(texto);
    }

    EstadoMonitor estado = EstadoMonitor::OK;
    // The enum's numbers serve as ranks: a later, milder finding cannot lower the state, and
    // Desconhecido (3) stands above Critico (2).
    const auto piora = [&estado](EstadoMonitor e) {
        if (static_cast<int>(e) > static_cast<int>(estado)) estado = e;
    };
    switch (ultima->desfecho) {
        case Desfecho::BancoIndisponivel:
        case Desfecho::Erro:
        case Desfecho::Interrompida:
            piora(EstadoMonitor::Critico);
            break;
        case Desfecho::Recusas:
            piora(EstadoMonitor::Alerta);
            break;
        default:
            break;
    }

    // Without a run that went well, the journal's first run is as far back as can be told.
    const DataHora desde = boa ? boa->Inicio : execucoes.front().Inicio;
    // A clock set back since the run would make the age negative; it then counts as 0.
    const long long idade = std::max(desde.SegundosAte(agora), 0LL);
    std::string partes;
    const auto parte = [&partes](const std::string& t) {
        if (!partes.empty()) partes += "; ";
        partes += t;
    };
    const auto semBoa = [&](const std::string& limite) {
        return boa ? cp1252("nenhuma atualização OK há ") + Tempo(idade) + " (" + limite + ")"
                   : cp1252("nenhuma atualização OK registrada desde ") + Quando(desde) + " (" +
                         Tempo(idade) + ", " + limite + ")";
    };
    // Remembers that the age sentence was written: without a good run it already says that none is
    // registered, and the text further down would repeat it.
    bool idadeDita = false;
    // An age equal to the limit still passes. The warning limit is looked at only when the
    // critical one is not exceeded, so a warning limit at or above it has no effect.
    if (idade > critico) {
        piora(EstadoMonitor::Critico);
        parte(semBoa(cp1252("limite crítico ") + Tempo(critico)));
        idadeDita = true;
    } else if (alerta && idade > *alerta) {
        piora(EstadoMonitor::Alerta);
        parte(semBoa("limite de alerta " + Tempo(*alerta)));
        idadeDita = true;
    }

    std::string desfecho =
        cp1252("última atualização ") + Quando(ultima->Inicio) + ": " + ResumoExecucao(*ultima);
    // Only the first failure is quoted.
    if (ultima->Falhou() && !ultima->Falhas.empty())
        desfecho += ": " + TextoOcorrencia(ultima->Falhas.front());
    parte(desfecho);
    if (boa)
        parte(cp1252("última OK ") + Quando(boa->Inicio));
    else if (!idadeDita)
        parte(cp1252("nenhuma atualização OK registrada"));
    if (andamento) parte(cp1252("atualização em andamento desde ") + Quando(andamento->Inicio));
    if (fila) {
        if (fila->Linhas) {
            parte(std::to_string(*fila->Linhas) + " registros na fila");
        } else {
            piora(EstadoMonitor::Desconhecido);
            parte(cp1252("não foi possível contar a fila: ") + fila->Erro);
        }
    }

    // With a good run 7200 s ago and limits of 3600 and 86400 this starts
    // "idade=7200s;3600;86400". Without a warning limit its place stays empty
    // ("idade=7200s;;86400"), and without a good run the value is "U". The counters are those of
    // the last run that ended.
    std::string medidas = "idade=" + (boa ? std::to_string(idade) + "s" : std::string("U")) + ";" +
                          (alerta ? std::to_string(*alerta) : std::string()) + ";" +
                          std::to_string(critico) + " registros=" + std::to_string(ultima->Lidos) +
                          " inc=" + std::to_string(ultima->Incluidos) +
                          " alt=" + std::to_string(ultima->Alterados) +
                          " recusados=" + std::to_string(ultima->Recusados);
    if (fila && fila->Linhas) medidas += " fila=" + std::to_string(*fila->Linhas);

    // Only the sentences go through Limpo; the separator has to be added after it or it would
    // become "/".
    return {estado,
            "KVNETW8 " + cp1252(NomeEstado(estado)) + " - " + Limpo(partes) + " | " + medidas};
}

ResultadoVerificacao VerificaEstado(const std::string& pastaPrograma, const Relogio& relogio,
                                    const OpcoesVerificacao& opcoes) {
    namespace fs = std::filesystem;
    const std::string arquivo = ArquivoHistorico(pastaPrograma);
    std::error_code e;
    // With the error_code a failed test reads as "not there" instead of throwing. Right after a
    // rotation only the rotated file may exist, and that is enough to go on.
    const bool atual = fs::exists(plataforma::Caminho(arquivo), e);
    if (!atual && !fs::exists(plataforma::Caminho(ArquivoHistoricoRodado(pastaPrograma, 1)), e))
        return Desconhecido(cp1252("nenhum histórico de atualizações em ") + arquivo);
    // The reader leaves an unreadable file out; the current one unread would tell old news.
    if (atual) {
        if (!fs::is_regular_file(plataforma::Caminho(arquivo), e))
            return Desconhecido(cp1252("o histórico de atualizações não é um arquivo: ") + arquivo);
        try {
            // The content is dropped. The call is made for its exception, whose message becomes
            // the line.
            Le_Arquivo(arquivo, cp1252("do histórico de atualizações"));
        } catch (const ErroArquivo& x) {
            return Desconhecido(x.what());
        }
    }
    const auto execucoes = LeHistoricoRecente(pastaPrograma, [](const auto& lidas) {
        // Holds once a run that went well is among those read, which is what the age is measured
        // from.
        return std::any_of(lidas.begin(), lidas.end(),
                           [](const ExecucaoRegistrada& x) { return x.desfecho == Desfecho::OK; });
    });
    std::optional<ContagemFila> fila;
    if (opcoes.Fila) fila = ContaFila(pastaPrograma);
    return AvaliaExecucoes(execucoes, relogio.Agora(), opcoes.Alerta,
                           opcoes.Critico.value_or(LimiteCriticoPadrao(pastaPrograma)), fila);
}

}  // namespace kv
