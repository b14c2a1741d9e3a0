#include "shell/kvuini.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "shell/configuracao.h"
#include "support/arquivos.h"
#include "support/texto.h"
#include "support/xxuger.h"

namespace kv {

namespace {

struct DiaTela {
    const char* Codigo;
    const char* Caption;  // UTF-8 source text
};
// Monday first, as the page shows them; every day but Monday copies the day above it.
constexpr std::array<DiaTela, 7> DiasTela{{{"SEG", "SEGUNDA"},
                                           {"TER", "TERÇA"},
                                           {"QUA", "QUARTA"},
                                           {"QUI", "QUINTA"},
                                           {"SEX", "SEXTA"},
                                           {"SAB", "SÁBADO"},
                                           {"DOM", "DOMINGO"}}};

// Index 1 = Sunday, as DataHora::DiaSemana counts.
constexpr std::array<const char*, 8> NomesDiaSemana{"",
                                                    "Domingo",
                                                    "Segunda-feira",
                                                    "Terça-feira",
                                                    "Quarta-feira",
                                                    "Quinta-feira",
                                                    "Sexta-feira",
                                                    "Sábado"};

constexpr int TamanhoHora = 5;

// Runs `passo` after naming it; an empty step is skipped.
void Executa(std::string& etapa, std::string descricao, const std::function<void()>& passo) {
    if (!passo) return;
    etapa = std::move(descricao);
    passo();
}

}  // namespace

std::string NomeDiaSemana(int diaSemana) {
    if (diaSemana < 1 || diaSemana > 7) return {};
    return cp1252(NomesDiaSemana[static_cast<std::size_t>(diaSemana)]);
}

DiaProgramacao::DiaProgramacao(Formulario& f, const char* codigo, const char* caption,
                               bool temBotao)
    : Codigo(codigo),
      CkDia(f, "CkDia" + Codigo, caption),
      EdDas(f, "EdDas" + Codigo, TamanhoHora),
      EdAs(f, "EdAs" + Codigo, TamanhoHora),
      EdCada(f, "EdCada" + Codigo, TamanhoHora) {
    if (temBotao)
        BtDia = std::make_unique<Botao>(f, "BtDia" + Codigo, "<<",
                                        cp1252("Repete os dados do dia anterior"));
}

Tkvfini::Tkvfini(Relogio& relogio_, Mensagens& mensagens_, std::string pastaPrograma,
                 std::string modo)
    : LbVersao(*this, "LbVersao", cp1252("Atualização de dados Tarvo ")),
      LbData(*this, "LbData", "00/00/0000"),
      LbDiaSem(*this, "LbDiaSem"),
      LbHora(*this, "LbHora", "00:00:00"),
      LbDataUltAtu(*this, "LbDataUltAtu"),
      LbHoraUltAtu(*this, "LbHoraUltAtu"),
      LbDiaSemUltAtu(*this, "LbDiaSemUltAtu"),
      LbResultadoUltAtu(*this, "LbResultadoUltAtu"),
      LbDataProxAtu(*this, "LbDataProxAtu"),
      LbHoraProxAtu(*this, "LbHoraProxAtu"),
      LbDiaSemProxAtu(*this, "LbDiaSemProxAtu"),
      LbStatus(*this, "LbStatus"),
      LbAviso(*this, "LbAviso"),
      EdIdeGru(*this, "EdIdeGru"),
      EdArqDad(*this, "EdArqDad", 0, true),
      EdArqPar(*this, "EdArqPar", 0, true),
      LbStatus2(*this, "LbStatus2"),
      LbRegAlt(*this, "LbRegAlt", "0"),
      LbRegInc(*this, "LbRegInc", "0"),
      LbMensagem(*this, "LbMensagem"),
      LbIdent1(*this, "LbIdent1"),
      LbQuant1(*this, "LbQuant1"),
      LbIdent2(*this, "LbIdent2"),
      LbQuant2(*this, "LbQuant2"),
      BrPerc1(*this, "BrPerc1"),
      BrPerc2(*this, "BrPerc2"),
      LbNome1(*this, "LbNome1"),
      LbNome2(*this, "LbNome2"),
      BtCancelar(*this, "BtCancelar", "Cancelar", cp1252("Cancela a opção")),
      StVardelD(*this, "StVardelD"),
      StVardelP(*this, "StVardelP"),
      StVardelN(*this, "StVardelN"),
      LbVardelD(*this, "LbVardelD"),
      LbVardelP(*this, "LbVardelP"),
      LbVardelN(*this, "LbVardelN"),
      BtAtualizar(*this, "BtAtualizar", "Atualizar"),
      BtSalvar(*this, "BtSalvar", cp1252("Salvar configyrações")),
      BtSaida(*this, "BtSaida", cp1252("Saída")),
      PastaPrograma(pastaPrograma),
      relogio(relogio_),
      mensagens(mensagens_),
      pastaExecutavel_(std::move(pastaPrograma)),
      argumento_(std::move(modo)) {
    for (std::size_t i = 0; i < DiasTela.size(); ++i)
        Dias[i] = std::make_unique<DiaProgramacao>(*this, DiasTela[i].Codigo,
                                                   cp1252(DiasTela[i].Caption).c_str(), i > 0);
    for (Rotulo* r : {&LbDataUltAtu, &LbHoraUltAtu, &LbDiaSemUltAtu, &LbDataProxAtu, &LbHoraProxAtu,
                      &LbDiaSemProxAtu})
        r->SetColor(cores::Vermelho);
    BtCancelar.SetEnabled(false);
    SetCaption("KvNETw para Vardel V8");
    SetPagina(Principal);
    SetBotaoCancelamento("BtSaida");
}

Tkvfini::~Tkvfini() = default;

DiaProgramacao& Tkvfini::Dia(const std::string& codigo) {
    for (auto& d : Dias)
        if (d->Codigo == codigo) return *d;
    throw std::out_of_range("dia desconhecido: " + codigo);
}

void Tkvfini::Atualiza_Data() {
    DataAtual = relogio.Agora();
    LbData.SetCaption(Formata_Data(DataAtual.DataCurta()));
    LbDiaSem.SetCaption(NomeDiaSemana(DataAtual.DiaSemana()));
    Repintar();
    const std::string hora = DataAtual.HoraCompleta();
    HoraAtual = corta(hora, TamanhoHora);
    LbHora.SetCaption(hora);
}

void Tkvfini::MostraAviso(const std::string& texto) {
    const LinhasMensagem linhas = Divide_Mensagem(texto);
    std::string linha = relogio.Agora().HoraCompleta().substr(0, 5) + " " + linhas.Linha1;
    if (!linhas.Linha2.empty()) linha += " - " + linhas.Linha2;
    // One line: the carriage returns some messages carry would break it.
    for (char& c : linha)
        if (c == '\r' || c == '\n') c = ' ';
    LbAviso.SetCaption(linha);
}

void Tkvfini::Timer1Timer() {
    Atualiza_Data();
    if (Passos.TiqueAtualizacao) Passos.TiqueAtualizacao();
    if (Passos.Tique) Passos.Tique();
}

void Tkvfini::FormShow() {
    const std::string agora = corta(relogio.Agora().HoraCompleta(), TamanhoHora);
    try {
        HoraOcultar = corta(Soma_Horas(agora, TempoVisivel), TamanhoHora);
    } catch (const HoraInvalida&) {
        // A broken MIN line: the activation that follows reports it; hide as if it were 00:00.
        HoraOcultar = agora;
    }
    OcultarArmado = true;
}

bool Tkvfini::FormActivate() {
    // Showing a message from the activation activates the window again when it closes;
    // that must not start the sequence over (nor show the same message forever). Nor may an
    // activation start while the database steps of one run elsewhere: the settings and paths
    // are theirs until they are over.
    if (ativando_) {
        if (bancosAtivacao_) Atualiza_Data();
        return true;
    }
    ativando_ = true;
    std::string etapa;
    bool completa = false;
    bool bancos = false;
    try {
        bancos = Ativa(etapa);
        completa = true;
    } catch (const std::exception& e) {
        // The rest of the sequence is skipped; the window stays as it was and usable.
        mensagens.Mostra_Mensagem(cp1252("Falha ao ") + etapa + "#" + e.what(), "S");
    } catch (...) {
        mensagens.Mostra_Mensagem(cp1252("Falha ao ") + etapa, "S");
    }
    if (!bancos) {
        ativando_ = false;
        return completa;
    }
    AtivaBancos();
    // Concluded here, unless the steps run elsewhere.
    return bancosAtivacao_ || ativacaoCompleta_;
}

void Tkvfini::AtivaBancos() {
    auto falha = std::make_shared<std::string>();
    const auto trabalho = [this, falha] {
        std::string etapa;
        try {
            Executa(etapa, cp1252("localizar o banco de dados do portal"),
                    Passos.Checa_Nome_ArqNet);
            Executa(etapa, cp1252("ler as folhas publicadas na web"),
                    Passos.inicializa_EXPWEBFolhas);
        } catch (const std::exception& e) {
            *falha = cp1252("Falha ao ") + etapa + "#" + e.what();
        } catch (...) {
            *falha = cp1252("Falha ao ") + etapa;
        }
    };
    const auto conclusao = [this, falha] { ConcluiAtivacao(*falha); };
    // Without a database step there is nothing to wait for.
    if (!ExecutaBancosAtivacao || (!Passos.Checa_Nome_ArqNet && !Passos.inicializa_EXPWEBFolhas)) {
        trabalho();
        conclusao();
        return;
    }
    bancosAtivacao_ = true;
    ExecutaBancosAtivacao(trabalho, conclusao);
}

void Tkvfini::ConcluiAtivacao(const std::string& falha) {
    bancosAtivacao_ = false;
    ativacaoCompleta_ = false;
    if (!falha.empty()) {
        mensagens.Mostra_Mensagem(falha, "S");
    } else {
        LbVardelD.SetCaption(ArquivoDados);
        LbVardelP.SetCaption(ArquivoParametros);
        LbVardelN.SetCaption(ArquivoNet);
        std::string etapa;
        try {
            Executa(etapa, cp1252("calcular a próxima atualização"),
                    Passos.Checa_Proxima_Atualizacao);
            ativacaoCompleta_ = true;
        } catch (const std::exception& e) {
            mensagens.Mostra_Mensagem(cp1252("Falha ao ") + etapa + "#" + e.what(), "S");
        }
    }
    ativando_ = false;
    // What waited for these steps: leaving the program, a run, a save.
    if (saidaPendente_ && !Executando) {
        BtSaidaClick();
        return;
    }
    for (auto& acao : std::exchange(depoisDaAtivacao_, {})) acao();
}

void Tkvfini::DepoisDaAtivacao(std::function<void()> acao) {
    if (bancosAtivacao_)
        depoisDaAtivacao_.push_back(std::move(acao));
    else
        acao();
}

bool Tkvfini::Ativa(std::string& etapa) {
    etapa = cp1252("mostrar a data e a hora");
    SetCaption(CaptionPrograma);
    // A run in progress owns the settings, the paths and the connections, and reads them from
    // its own thread: the activation then only refreshes the clock and leaves "Progresso" in
    // view. The whole sequence runs again at the next activation after the run.
    if (Executando) {
        Atualiza_Data();
        return false;
    }
    SetPagina(Principal);
    Atualiza_Data();
    PastaPrograma = pastaExecutavel_;
    ModoExecucao = Modo(argumento_);

    etapa = cp1252("ler o arquivo de configuração ") + NomeArqIni;
    Ler_ArqIni();
    Executa(etapa, cp1252("ler o histórico de atualizações"), Passos.UltimaExecucao);

    etapa = cp1252("calcular a hora de ocultar a janela (MIN=") + TempoVisivel + ")";
    HoraOcultar = corta(Soma_Horas(HoraAtual, TempoVisivel), TamanhoHora);

    const std::string grupo = EdIdeGru.Text();
    if (Existe_Arquivo(grupo)) {
        etapa = cp1252("ler o arquivo de grupo");
        Ler_ArqGru();
    }
    ArquivoDados = EdArqDad.Text();
    ArquivoParametros = EdArqPar.Text();
    return true;
}

void Tkvfini::BtSaidaClick() {
    if (bancosAtivacao_) {
        // The steps use the connections: the program ends once they are over.
        saidaPendente_ = true;
        SetVisivel(false);
        return;
    }
    if (Executando) {
        // Ending now would leave the run without its conclusion (connections, ULT, status):
        // it stops after the row in hand, and the run driver ends the program at its end.
        saidaPendente_ = true;
        if (Passos.PedeParada) Passos.PedeParada();
        SetVisivel(false);
        return;
    }
    saidaPendente_ = false;
    fechado_ = true;
    Fecha();
}

void Tkvfini::Minimizar1Click() {
    SetVisivel(false);
}

void Tkvfini::CoolTrayIcon1Click() {
    SetVisivel(true);
    FormShow();
    FormActivate();
}

void Tkvfini::BtSalvarClick() {
    // The activation's database steps may still be writing settings the file takes.
    if (bancosAtivacao_) {
        DepoisDaAtivacao([this] { BtSalvarClick(); });
        return;
    }
    try {
        Salvar_ArqIni();
    } catch (const std::exception& e) {
        mensagens.Mostra_Mensagem(cp1252("Falha ao gravar o arquivo de configuração#") + e.what(),
                                  "S");
        return;
    }
    if (Passos.Checa_Proxima_Atualizacao) Passos.Checa_Proxima_Atualizacao();
}

void Tkvfini::Clica(const std::string& nomeBotao) {
    using Acao = void (Tkvfini::*)();
    struct AcaoBotao {
        const char* Nome;
        Acao Executa;
    };
    static constexpr std::array<AcaoBotao, 2> Acoes{{
        {"BtSalvar", &Tkvfini::BtSalvarClick},
        {"BtSaida", &Tkvfini::BtSaidaClick},
    }};
    Controle* c = Procura(nomeBotao);
    if (c == nullptr || !c->Enabled()) return;
    for (const auto& a : Acoes)
        if (nomeBotao == a.Nome) return (this->*a.Executa)();
    if (auto it = Passos.Botoes.find(nomeBotao); it != Passos.Botoes.end() && it->second)
        it->second();
}

}  // namespace kv
