#include "shell/atualizacao.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/exportacao.h"
#include "shell/conexoes.h"
#include "shell/kvuini.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

namespace {

const std::string& TextoOK() {
    static const std::string t = cp1252("Atualização OK");
    return t;
}
const std::string& TextoFalha() {
    static const std::string t = cp1252("Falha na última Atualização");
    return t;
}

}  // namespace

const std::string& TextoResultado(ResultadoAtualizacao r) {
    static const std::string cancelada = cp1252("Atualização cancelada");
    static const std::string naoIniciada =
        cp1252("Atualização não iniciada: ") + TextoPastaOcupada();
    static const std::string nenhum;
    switch (r) {
        case ResultadoAtualizacao::PastaOcupada:
            return naoIniciada;
        case ResultadoAtualizacao::OK:
            return TextoOK();
        case ResultadoAtualizacao::Falha:
        case ResultadoAtualizacao::Erro:
        case ResultadoAtualizacao::Recusas:
            return TextoFalha();
        case ResultadoAtualizacao::Cancelada:
            return cancelada;
        case ResultadoAtualizacao::Nenhum:
            break;
    }
    return nenhum;
}

AtualizacaoNet::AtualizacaoNet(Tkvfini& janela, ConexoesAgente& conexoes, Exportacao& exportacao)
    : Executa([](std::function<void()> trabalho, std::function<void()> conclusao) {
          trabalho();
          conclusao();
      }),
      janela_(janela),
      conexoes_(conexoes),
      exportacao_(exportacao) {}

void AtualizacaoNet::BtAtualizarClick() {
    if (janela_.Executando) return;
    const std::string resposta =
        janela_.mensagens.Confirma_Mensagem("Deseja realmente atualizar \ros dados agora ?", "N");
    if (resposta == "S") Atualiza_NET(false);
}

void AtualizacaoNet::DefineSimulacao(bool simulacao) {
    simulacao_ = simulacao;
    conexoes_.KvmNet.Simulacao = simulacao;
}

void AtualizacaoNet::BtCancelarClick() {
    exportacao_.ctx.Cancelado = true;
    MostraCancelamento();
}

void AtualizacaoNet::PedeParadaDaJanela() {
    PedeParada();
    MostraCancelamento();
}

void AtualizacaoNet::MostraCancelamento() {
    if (!janela_.Executando || cancelando_) return;
    cancelando_ = true;
    janela_.BtCancelar.SetEnabled(false);
    janela_.LbStatus2.SetCaption(TextoCancelamento());
    janela_.LbStatus2.SetColor(cores::Preto);
    Eventos.Cancelamento();
}

void AtualizacaoNet::AcompanhaCancelamento() {
    if (cancelando_ && janela_.Executando) janela_.LbStatus2.SetCaption(TextoCancelamento());
}

std::string AtualizacaoNet::TextoCancelamento() const {
    const std::string inicio = cp1252("Cancelando a atualização: ");
    const auto espera = ConsultaEspera ? ConsultaEspera() : std::nullopt;
    if (!espera) return inicio + cp1252("ela termina depois do registro em andamento");
    struct NomeBanco {
        const char* Banco;
        const char* Texto;  // UTF-8 source text
    };
    static constexpr NomeBanco Nomes[] = {{"VardelN", "o servidor do portal"},
                                          {"VardelD", "o banco de dados da folha"},
                                          {"VardelP", "o banco de parâmetros da folha"}};
    std::string banco = espera->Banco;
    for (const auto& n : Nomes)
        if (espera->Banco == n.Banco) banco = cp1252(n.Texto);
    return inicio + "aguardando " + banco + " desde " + espera->Desde.HoraCompleta().substr(0, 5);
}

void AtualizacaoNet::PedeParada() {
    // In this order: a run that starts meanwhile sees the request when it clears Cancelado.
    janela_.ParadaPedida = true;
    exportacao_.ctx.Cancelado = true;
}

void AtualizacaoNet::Atualiza_NET(bool agendada) {
    if (janela_.Executando || janela_.ParadaPedida) return;
    // The activation's database steps use the connections and the paths the run takes: it
    // starts once they are over.
    if (janela_.AtivandoBancos()) {
        janela_.DepoisDaAtivacao([this, agendada] { Atualiza_NET(agendada); });
        return;
    }
    // Two runs of one folder would drain the same queue at once (and, embedded, one of them
    // could not even open the databases).
    if (!travaPasta_.Toma(janela_.PastaPrograma)) {
        NaoIniciada(agendada);
        return;
    }
    try {
        desatendida_ = agendada;
        Inicia();
        Eventos.Inicio(janela_.relogio.Agora(), agendada, janela_.ModoExecucao);
    } catch (...) {
        desatendida_ = false;
        travaPasta_.Solta();
        throw;
    }
    auto apuracao = std::make_shared<Apuracao>();
    Executa([this, apuracao] { *apuracao = Trabalha(); },
            [this, agendada, apuracao] { Conclui(agendada, *apuracao); });
}

bool AtualizacaoNet::NaoIniciaSeOcupada(bool agendada) {
    if (!TravaPasta::Tomada(janela_.PastaPrograma)) return false;
    NaoIniciada(agendada);
    return true;
}

void AtualizacaoNet::NaoIniciada(bool agendada) {
    resultado_ = ResultadoAtualizacao::PastaOcupada;
    erro_.clear();
    Eventos.NaoIniciada(janela_.relogio.Agora(), agendada, janela_.ModoExecucao);
    Mensagem(agendada, TextoResultado(resultado_));
    // The next scheduled minute tries again.
    if (janela_.Passos.Checa_Proxima_Atualizacao) janela_.Passos.Checa_Proxima_Atualizacao();
    if (AoConcluir) AoConcluir();
}

void AtualizacaoNet::Mensagem(bool agendada, const std::string& texto) {
    if (agendada)
        janela_.MostraAviso(texto);
    else
        janela_.mensagens.Mostra_Mensagem(texto, "S");
}

void AtualizacaoNet::Inicia() {
    const DataHora agora = janela_.relogio.Agora();
    janela_.LbDataUltAtu.SetCaption(Formata_Data(agora.DataCurta()));
    janela_.LbHoraUltAtu.SetCaption(agora.HoraCompleta().substr(0, 5));
    janela_.LbDiaSemUltAtu.SetCaption(NomeDiaSemana(agora.DiaSemana()));
    janela_.Repintar();
    janela_.Executando = true;
    // A warning belongs to the run that gave it.
    janela_.LbAviso.SetCaption({});
    janela_.SetPagina(Tkvfini::Progresso);
    // Locked from the first step to the last: leaving the window during the connections would
    // leave the run without anyone to conclude it.
    Trava(true);
    // Read here, on the window's side: the run works on copies from now on.
    janela_.ArquivoDados = janela_.EdArqDad.Text();
    janela_.ArquivoParametros = janela_.EdArqPar.Text();
    resultado_ = ResultadoAtualizacao::Nenhum;
    erro_.clear();
    // Cleared when the run starts, before anything is opened: a stop or "Cancelar" from now
    // on belongs to this run, also while the databases open.
    exportacao_.ctx.Cancelado = false;
    cancelando_ = false;
    if (janela_.ParadaPedida) exportacao_.ctx.Cancelado = true;
    // The counts and refusals of the last run go with it: a run that cannot open a database
    // must not report them as its own.
    exportacao_.ctx.QtdeLidos = 0;
    exportacao_.ctx.QtdeTratados = 0;
    exportacao_.ctx.QtdeIncluidos = 0;
    exportacao_.ctx.QtdeAlterados = 0;
    exportacao_.Falhas.clear();
}

// The outcome on both status lines, "Principal"'s and "Progresso"'s.
void AtualizacaoNet::MostraStatus(const std::string& texto, Cor cor) {
    for (Rotulo* status : {&janela_.LbStatus, &janela_.LbStatus2}) {
        status->SetCaption(texto);
        status->SetColor(cor);
    }
}

AtualizacaoNet::Apuracao AtualizacaoNet::Trabalha() {
    const std::atomic<bool>& cancelado = exportacao_.ctx.Cancelado;
    // A stop requested while a database opens is honoured as soon as the open returns.
    const auto segue = [&] { return janela_.ConexoesOK && !cancelado; };
    Apuracao d;
    bool exportou = false;
    bool cancelada = false;
    try {
        janela_.ConexoesOK = true;
        janela_.LbVardelD.SetCaption(janela_.ArquivoDados);
        conexoes_.Abrir_VardelD();
        if (segue()) {
            // Which payrolls are published is read by every run: a list left empty by a
            // failed activation, or read before a payroll was flagged, would drop the rows of
            // published payrolls from the queue without exporting them.
            exportacao_.ctx.FolhasExpWeb = LeFolhasExpWeb();
        }
        if (segue()) {
            janela_.LbVardelP.SetCaption(janela_.ArquivoParametros);
            conexoes_.Abrir_VardelP();
        }
        if (segue()) {
            janela_.LbVardelN.SetCaption(janela_.ArquivoNet);
            conexoes_.Abrir_VardelN();
        }
        if (cancelado) {
            cancelada = true;
        } else if (janela_.ConexoesOK) {
            Atualiza_Dados_Net();
            exportou = true;
        }
    } catch (const std::exception& e) {
        d.Erro = e.what();
    } catch (...) {
        d.Erro = cp1252("erro desconhecido");
    }
    if (exportou && !exportacao_.Falhas.empty()) {
        d.Resultado = ResultadoAtualizacao::Recusas;
        MostraStatus(TextoFalha(), cores::Vermelho);
    } else if (exportou) {
        d.Resultado = ResultadoAtualizacao::OK;
        MostraStatus(TextoOK(), cores::VerdeEscuro);
    } else if (cancelada && d.Erro.empty()) {
        // Nothing was exported and every queue row waits: neither a success nor a failure.
        d.Resultado = ResultadoAtualizacao::Cancelada;
        MostraStatus(TextoResultado(d.Resultado), cores::Preto);
    } else {
        // A database that could not be opened, or an error that ended the export: the rows
        // not handled stay in the queue for the next run.
        d.Resultado = d.Erro.empty() ? ResultadoAtualizacao::Falha : ResultadoAtualizacao::Erro;
        MostraStatus(TextoFalha(), cores::Vermelho);
    }
    conexoes_.Fechar_VardelN();
    conexoes_.Fechar_VardelD();
    conexoes_.Fechar_VardelP();
    // Rows read by the record accessors belong to this run only: a later run must not export
    // values read now and find the portal "in step" with them.
    conexoes_.FechaCursores();

    d.Recusas = exportacao_.Falhas.size();
    for (const auto& f : exportacao_.Falhas) d.Aguardando += f.Aguardando ? 1 : 0;
    if (!exportacao_.Falhas.empty()) {
        d.PrimeiraRecusa = exportacao_.Falhas.front().Descricao();
    }
    return d;
}

void AtualizacaoNet::Conclui(bool agendada, const Apuracao& apuracao) {
    resultado_ = apuracao.Resultado;
    erro_ = apuracao.Erro;
    janela_.Executando = false;
    Trava(false);
    Eventos.Fim(resultado_, erro_, exportacao_.ctx, apuracao.Recusas);
    std::string falhaIni;
    try {
        // Only the stamp: the timetable as shown may hold edits not saved, and the file may
        // have been edited by hand during the run.
        // A dry run leaves it as it was.
        if (!simulacao_) janela_.Grava_ULT();
    } catch (const std::exception& e) {
        falhaIni = e.what();
    }
    // Before any message: another process's run must not wait on the operator.
    travaPasta_.Solta();
    if (!falhaIni.empty())
        Mensagem(agendada, cp1252("Falha ao gravar o arquivo de configuração#") + falhaIni);
    if (janela_.Passos.Checa_Proxima_Atualizacao) janela_.Passos.Checa_Proxima_Atualizacao();
    if (agendada) janela_.SetPagina(Tkvfini::Principal);
    // Nobody waits on a run nobody started: these messages of a scheduled run go to the
    // warning line, and the outcome is on the status line, the tray and in the journal.
    if (apuracao.Resultado == ResultadoAtualizacao::Recusas) {
        // Rows another program's lock held are not refused: the next run takes them again.
        const std::size_t recusados = apuracao.Recusas - apuracao.Aguardando;
        std::string quantos;
        if (recusados > 0) quantos = std::to_string(recusados) + " registro(s) recusado(s)";
        if (apuracao.Aguardando > 0)
            quantos += (quantos.empty() ? "" : " e ") + std::to_string(apuracao.Aguardando) +
                       " registro(s) aguardando outro programa";
        Mensagem(agendada, quantos + " ficaram na fila#" + apuracao.PrimeiraRecusa);
    }
    if (apuracao.Resultado == ResultadoAtualizacao::Erro)
        Mensagem(agendada, cp1252("A atualização foi interrompida por um erro#") + apuracao.Erro);
    desatendida_ = false;
    if (AoConcluir) AoConcluir();
    // The program was asked to end while this run went on: it ends now that the run is over.
    if (janela_.SaidaPendente()) janela_.BtSaidaClick();
}

void AtualizacaoNet::inicializa_EXPWEBFolhas() {
    conexoes_.Abrir_VardelD();
    if (!conexoes_.Kvmdad.SGDBVardelD.Aberta())
        throw std::runtime_error(cp1252("Não foi possível abrir ") + janela_.ArquivoDados + "#" +
                                 conexoes_.Kvmdad.ErroVardelD);
    std::string folhas;
    try {
        folhas = LeFolhasExpWeb();
    } catch (...) {
        conexoes_.Fechar_VardelD();
        throw;
    }
    conexoes_.Fechar_VardelD();
    exportacao_.ctx.FolhasExpWeb = std::move(folhas);
}

std::string AtualizacaoNet::LeFolhasExpWeb() {
    TKvmTab& tab = conexoes_.KvmTab;
    // Built apart and handed over whole: a reading that fails half-way never leaves a
    // shortened list behind.
    std::string folhas;
    try {
        std::string resultado;
        tab.abre_kvtfol2();
        tab.acessa_kvtfol2(43, "", "", resultado);
        while (!tab.kvtfol2.cursor.Eof()) {
            const std::string& codfol = tab.kvtfol2.Campo("CODFOL");
            if (tab.kvtfol2.Campo("EXPWEB") == "S" && !Existe_Na_Lista(codfol, folhas))
                folhas += codfol + ",";
            tab.acessa_kvtfol2(41, "", "", resultado);
        }
    } catch (const std::exception& e) {
        tab.fecha_kvtfol2();
        throw std::runtime_error(
            cp1252("Não foi possível ler as folhas publicadas na web (KVTFOL): ") + e.what());
    }
    tab.fecha_kvtfol2();
    return folhas;
}

void AtualizacaoNet::Trava(bool travada) {
    janela_.BtAtualizar.SetEnabled(!travada);
    janela_.BtSalvar.SetEnabled(!travada);
    janela_.BtSaida.SetEnabled(!travada);
    janela_.BtCancelar.SetEnabled(travada);
    janela_.SetBotaoCancelamento(travada ? "BtCancelar" : "BtSaida");
}

void AtualizacaoNet::Atualiza_Dados_Net() {
    ExportContext& ctx = exportacao_.ctx;
    exportacao_.Inicializa_Variaveis();
    exportacao_.Inicializa_Variaveis_NET();

    exportacao_.Falhas.clear();
    ctx.QtdeLidos = 0;
    ctx.QtdeTratados = 0;
    ctx.QtdeAlterados = 0;
    janela_.LbRegAlt.SetCaption("0");
    ctx.QtdeIncluidos = 0;
    janela_.LbRegInc.SetCaption("0");
    janela_.Repintar();

    int antes = ctx.QtdeLidos;
    exportacao_.ExportaGrupos(simulacao_, [&](const Exportacao::Grupo& grupo) {
        Eventos.Grupo(grupo.Codigo, ctx.QtdeLidos - antes);
        antes = ctx.QtdeLidos;
    });

    janela_.LbMensagem.SetCaption(std::to_string(ctx.QtdeLidos) + " Registros processados");
}

}  // namespace kv

namespace kv {

void ApresentadorDaExecucao::Apresenta(TipoDialogo tipo, const std::string& texto,
                                       std::string& resposta) {
    if (Atualizacao != nullptr && Atualizacao->Desatendida()) {
        // Nobody is there to answer: the default answer stands.
        const LinhasMensagem linhas = Divide_Mensagem(texto);
        Atualizacao->Eventos.Aviso(linhas.Linha2.empty() ? linhas.Linha1
                                                         : linhas.Linha1 + " - " + linhas.Linha2);
        janela_.MostraAviso(texto);
        return;
    }
    resposta = tipo == TipoDialogo::Confirmacao
                   ? janela_.mensagens.Confirma_Mensagem(texto, resposta)
                   : janela_.mensagens.Mostra_Mensagem(texto, resposta);
}

}  // namespace kv
