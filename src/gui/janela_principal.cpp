#include "gui/janela_principal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/bandeja.h"
#include "gui/executor_qt.h"
#include "gui/lampada.h"
#include "gui/pagina_historico.h"
#include "gui/texto_qt.h"

namespace kv {

namespace {

QColor ParaQColor(Cor c) {
    return QColor(c.R, c.G, c.B);
}

QLabel* Texto(const char* utf8) {
    auto* l = new QLabel(QString::fromUtf8(utf8));
    l->setTextFormat(Qt::PlainText);
    return l;
}

void Fonte(QWidget* w, int pontos, bool negrito) {
    QFont f = w->font();
    if (pontos > 0) f.setPointSize(pontos);
    f.setBold(negrito);
    w->setFont(f);
}

}  // namespace

JanelaPrincipal::JanelaPrincipal(Tkvfini& modelo, QWidget* parent)
    : QMainWindow(parent), modelo_(modelo) {
    setObjectName("kvfini");
    setWindowIcon(Bandeja::Icone(EstadoBandeja::SemHistorico));

    auto* central = new QWidget;
    auto* geral = new QVBoxLayout(central);
    geral->setContentsMargins(6, 6, 6, 6);
    geral->addWidget(MontaTitulo());
    Pagina = new QTabWidget;
    Pagina->setObjectName("Pagina");
    Pagina->addTab(MontaPrincipal(), "Principal");
    Pagina->addTab(MontaArquivos(), "Arquivos");
    Pagina->addTab(MontaProgramacao(), QString::fromUtf8("Programação"));
    Pagina->addTab(MontaProgresso(), "Progresso");
    historico_ = new PaginaHistorico(modelo_.PastaPrograma);
    Pagina->addTab(historico_, QString::fromUtf8("Histórico"));
    geral->addWidget(Pagina, 1);
    geral->addWidget(MontaRodape());
    setCentralWidget(central);

    QAction* minimizar = menuBar()->addAction("Minimizar");
    minimizar->setObjectName("Minimizar1");
    connect(minimizar, &QAction::triggered, this, [this] { modelo_.Minimizar1Click(); });

    connect(Pagina, &QTabWidget::currentChanged, this, [this](int i) {
        if (modelo_.Pagina() != i) modelo_.SetPagina(i);
    });

    MontaBandeja();
    // A payroll server that does not answer must not stop the window: the activation opens
    // the payroll database on a thread of its own, the clock and the timer go on meanwhile.
    executorAtivacao_ = new ExecutorQt(this);
    modelo_.ExecutaBancosAtivacao = [this](std::function<void()> trabalho,
                                           std::function<void()> conclusao) {
        executorAtivacao_->Executa(std::move(trabalho), std::move(conclusao));
    };
    // The warning line: what a run nobody started, or one that could not start, had to say.
    QLabel* aviso = Rot(modelo_.LbAviso);
    aviso->setWordWrap(false);
    statusBar()->addWidget(aviso, 1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { modelo_.Timer1Timer(); });
    Timer1->start();

    // The window as the model holds it now; later changes come through the observer.
    for (Controle* c : modelo_.Controles()) Aplica(c->Estado());
    setWindowTitle(ParaQt(modelo_.Caption()));
    Pagina->setCurrentIndex(modelo_.Pagina());
    modelo_.Observa(this);

    // The window sees every key before its controls do (Enter as Tab, Esc).
    qApp->installEventFilter(this);

    resize(minimumSizeHint().expandedTo(QSize(640, 470)));
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

JanelaPrincipal::~JanelaPrincipal() {
    qApp->removeEventFilter(this);
    modelo_.DeixaDeObservar(this);
    modelo_.ExecutaBancosAtivacao = nullptr;
    // The steps still running end here, before the window's objects go.
    delete executorAtivacao_;
}

// ---- building ----

QWidget* JanelaPrincipal::MontaTitulo() {
    auto* faixa = new QFrame;
    faixa->setObjectName("PnTitulo");
    faixa->setFrameShape(QFrame::StyledPanel);
    faixa->setAutoFillBackground(true);
    QPalette p = faixa->palette();
    p.setColor(QPalette::Window, QColor(230, 236, 245));
    faixa->setPalette(p);
    auto* l = new QHBoxLayout(faixa);
    QLabel* versao = Rot(modelo_.LbVersao);
    Fonte(versao, 13, true);
    l->addWidget(versao);
    l->addStretch();
    QLabel* marca = Texto("Lirva Sistemas");
    marca->setObjectName("LbLirva");
    QFont f = marca->font();
    f.setItalic(true);
    f.setBold(true);
    marca->setFont(f);
    l->addWidget(marca);
    return faixa;
}

QWidget* JanelaPrincipal::MontaPrincipal() {
    auto* pagina = new QWidget;
    auto* grade = new QGridLayout(pagina);

    auto grupo = [](const char* titulo) {
        auto* g = new QGroupBox(QString::fromUtf8(titulo));
        new QVBoxLayout(g);
        return g;
    };
    auto centro = [](QLabel* l) {
        l->setAlignment(Qt::AlignCenter);
        return l;
    };

    QGroupBox* data = grupo("Data Atual");
    QLabel* lbData = centro(Rot(modelo_.LbData));
    Fonte(lbData, 22, true);
    data->layout()->addWidget(lbData);
    data->layout()->addWidget(centro(Rot(modelo_.LbDiaSem)));
    grade->addWidget(data, 0, 0);

    QGroupBox* hora = grupo("Hora Atual");
    QLabel* lbHora = centro(Rot(modelo_.LbHora));
    Fonte(lbHora, 22, true);
    hora->layout()->addWidget(lbHora);
    grade->addWidget(hora, 0, 1);

    auto execucao = [&](const char* titulo, Rotulo& d, Rotulo& h, Rotulo& s) {
        QGroupBox* g = grupo(titulo);
        auto* linha = new QHBoxLayout;
        for (Rotulo* r : {&d, &h}) {
            QLabel* l = Rot(*r);
            Fonte(l, 12, true);
            linha->addWidget(l);
        }
        linha->addStretch();
        static_cast<QVBoxLayout*>(g->layout())->addLayout(linha);
        g->layout()->addWidget(Rot(s));
        return g;
    };
    QGroupBox* ultima = execucao("Última atualização", modelo_.LbDataUltAtu, modelo_.LbHoraUltAtu,
                                 modelo_.LbDiaSemUltAtu);
    // The outcome of the last run, from the run journal.
    QLabel* resultado = Rot(modelo_.LbResultadoUltAtu);
    resultado->setWordWrap(true);
    Fonte(resultado, 0, true);
    ultima->layout()->addWidget(resultado);
    grade->addWidget(ultima, 1, 0);
    grade->addWidget(execucao("Próxima atualização", modelo_.LbDataProxAtu, modelo_.LbHoraProxAtu,
                              modelo_.LbDiaSemProxAtu),
                     1, 1);

    QLabel* status = centro(Rot(modelo_.LbStatus));
    Fonte(status, 12, true);
    grade->addWidget(status, 2, 0, 1, 2);
    grade->setRowStretch(3, 1);
    return pagina;
}

QWidget* JanelaPrincipal::MontaArquivos() {
    auto* pagina = new QWidget;
    auto* grade = new QGridLayout(pagina);
    struct Linha {
        const char* rotulo;
        CampoTexto& campo;
        const char* botao;
    };
    const Linha linhas[] = {{"Grupo", modelo_.EdIdeGru, "BtIdeGru"},
                            {"VardelD.FDB", modelo_.EdArqDad, "BtArqDad"},
                            {"VardelP.FDB", modelo_.EdArqPar, "BtArqPar"}};
    int i = 0;
    for (const auto& l : linhas) {
        grade->addWidget(Texto(l.rotulo), i, 0);
        grade->addWidget(Campo(l.campo), i, 1);
        // No action: the paths are typed or come from the group file.
        auto* b = new QToolButton;
        b->setObjectName(l.botao);
        b->setText("...");
        b->setFocusPolicy(Qt::NoFocus);
        grade->addWidget(b, i, 2);
        ++i;
    }
    grade->setColumnStretch(1, 1);
    grade->setRowStretch(i, 1);
    return pagina;
}

QWidget* JanelaPrincipal::MontaProgramacao() {
    auto* pagina = new QWidget;
    auto* geral = new QVBoxLayout(pagina);
    auto* grupo = new QGroupBox("Transmitir");
    auto* grade = new QGridLayout(grupo);
    grade->setHorizontalSpacing(8);
    int linha = 0;
    for (auto& dia : modelo_.Dias) {
        int coluna = 0;
        grade->addWidget(Marca(dia->CkDia), linha, coluna++);
        grade->addWidget(Texto("das"), linha, coluna++);
        grade->addWidget(Campo(dia->EdDas), linha, coluna++);
        grade->addWidget(Texto("às"), linha, coluna++);
        grade->addWidget(Campo(dia->EdAs), linha, coluna++);
        grade->addWidget(Texto("hrs a cada "), linha, coluna++);
        grade->addWidget(Campo(dia->EdCada), linha, coluna++);
        grade->addWidget(Texto("hrs"), linha, coluna++);
        if (dia->BtDia) grade->addWidget(Bot(*dia->BtDia), linha, coluna);
        ++linha;
    }
    grade->setColumnStretch(9, 1);
    geral->addWidget(grupo);
    geral->addStretch();
    return pagina;
}

QWidget* JanelaPrincipal::MontaProgresso() {
    auto* pagina = new QWidget;
    auto* geral = new QVBoxLayout(pagina);

    QLabel* status = Rot(modelo_.LbStatus2);
    status->setAlignment(Qt::AlignCenter);
    Fonte(status, 11, true);
    geral->addWidget(status);

    auto painel = [] {
        auto* f = new QFrame;
        f->setFrameShape(QFrame::StyledPanel);
        return f;
    };

    QFrame* contadores = painel();
    auto* lc = new QHBoxLayout(contadores);
    lc->addWidget(Texto("Reg"));
    lc->addWidget(Texto("Alt"));
    QLabel* alt = Rot(modelo_.LbRegAlt);
    alt->setMinimumWidth(50);
    Fonte(alt, 0, true);
    lc->addWidget(alt);
    lc->addWidget(Texto("Inc"));
    QLabel* inc = Rot(modelo_.LbRegInc);
    inc->setMinimumWidth(50);
    Fonte(inc, 0, true);
    lc->addWidget(inc);
    lc->addWidget(Rot(modelo_.LbMensagem), 1);
    geral->addWidget(contadores);

    QFrame* titulos = painel();
    auto* lt = new QGridLayout(titulos);
    lt->addWidget(Rot(modelo_.LbIdent1), 0, 0);
    lt->addWidget(Rot(modelo_.LbQuant1), 0, 1, Qt::AlignRight);
    lt->addWidget(Rot(modelo_.LbIdent2), 1, 0);
    lt->addWidget(Rot(modelo_.LbQuant2), 1, 1, Qt::AlignRight);
    lt->setColumnStretch(0, 1);
    geral->addWidget(titulos);

    QFrame* barras = painel();
    auto* lb = new QVBoxLayout(barras);
    lb->addWidget(Bar(modelo_.BrPerc1));
    lb->addWidget(Rot(modelo_.LbNome1));
    lb->addWidget(Bar(modelo_.BrPerc2));
    lb->addWidget(Rot(modelo_.LbNome2));
    geral->addWidget(barras);

    auto* linhaCancelar = new QHBoxLayout;
    linhaCancelar->addStretch();
    linhaCancelar->addWidget(Bot(modelo_.BtCancelar));
    geral->addLayout(linhaCancelar);

    auto* status_ = new QGroupBox("Status dos Arquivos");
    auto* ls = new QGridLayout(status_);
    int i = 0;
    for (auto [luz, rotulo] : {std::pair<Luz*, Rotulo*>{&modelo_.StVardelD, &modelo_.LbVardelD},
                               {&modelo_.StVardelP, &modelo_.LbVardelP},
                               {&modelo_.StVardelN, &modelo_.LbVardelN}}) {
        ls->addWidget(Luz_(*luz), i, 0);
        ls->addWidget(Rot(*rotulo), i, 1);
        ++i;
    }
    ls->setColumnStretch(1, 1);
    geral->addWidget(status_);
    geral->addStretch();
    return pagina;
}

QWidget* JanelaPrincipal::MontaRodape() {
    auto* faixa = new QFrame;
    faixa->setObjectName("PnBotoes");
    faixa->setFrameShape(QFrame::StyledPanel);
    auto* l = new QHBoxLayout(faixa);
    l->addWidget(Bot(modelo_.BtAtualizar));
    l->addStretch();
    l->addWidget(Bot(modelo_.BtSalvar));
    l->addStretch();
    l->addWidget(Bot(modelo_.BtSaida));
    return faixa;
}

void JanelaPrincipal::MontaBandeja() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hiding would leave no way back: "Minimizar" minimises instead, and the window says so.
        auto* aviso = new QLabel(QString::fromUtf8(
            "Área de notificação indisponível: \"Minimizar\" minimiza a janela."));
        aviso->setObjectName("LbSemBandeja");
        statusBar()->addWidget(aviso);
        return;
    }
    CoolTrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    CoolTrayIcon1->setObjectName("CoolTrayIcon1");
    CoolTrayIcon1->setToolTip(QString::fromUtf8(Tkvfini::DicaBandeja));
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason motivo) {
                if (motivo == QSystemTrayIcon::Trigger || motivo == QSystemTrayIcon::DoubleClick)
                    MostraDaBandeja();
            });
    CoolTrayIcon1->show();
}

void JanelaPrincipal::Registra(Controle& c, QWidget* w) {
    w->setObjectName(QString::fromStdString(c.Nome()));
    widgets_[c.Nome()] = w;
}

QLabel* JanelaPrincipal::Rot(Rotulo& r) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    Registra(r, l);
    return l;
}

QWidget* JanelaPrincipal::Campo(CampoTexto& c) {
    auto* e = new QLineEdit;
    if (c.MaxLength() > 0) {
        e->setMaxLength(c.MaxLength());
        e->setFixedWidth(e->fontMetrics().horizontalAdvance("00:000") + 12);
    }
    e->setReadOnly(c.ReadOnly());
    connect(e, &QLineEdit::textEdited, this, [&c](const QString& t) { c.SetText(DoQt(t)); });
    Registra(c, e);
    return e;
}

QWidget* JanelaPrincipal::Marca(CaixaMarca& c) {
    auto* m = new QCheckBox;
    m->setMinimumWidth(m->fontMetrics().horizontalAdvance("SEGUNDA") + 30);
    connect(m, &QCheckBox::clicked, this, [&c](bool marcado) { c.SetChecked(marcado); });
    Registra(c, m);
    return m;
}

QWidget* JanelaPrincipal::Bot(Botao& b) {
    auto* p = new QPushButton;
    p->setAutoDefault(false);
    const std::string nome = b.Nome();
    connect(p, &QPushButton::clicked, this, [this, nome] { modelo_.Clica(nome); });
    Registra(b, p);
    return p;
}

QWidget* JanelaPrincipal::Luz_(Luz& l) {
    auto* w = new Lampada;
    Registra(l, w);
    return w;
}

QWidget* JanelaPrincipal::Bar(Barra& b) {
    auto* p = new QProgressBar;
    p->setFormat("%p%");
    p->setTextVisible(true);
    p->setAlignment(Qt::AlignCenter);
    Registra(b, p);
    return p;
}

QWidget* JanelaPrincipal::Widget(const std::string& nome) const {
    auto it = widgets_.find(nome);
    return it == widgets_.end() ? nullptr : it->second;
}

// ---- model -> widgets ----

template <class F>
void JanelaPrincipal::NaJanela(F&& f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

void JanelaPrincipal::ControleAlterado(const EstadoControle& estado) {
    if (QThread::currentThread() == thread()) {
        Aplica(estado);
        return;
    }
    // Applied later: read the control again then, so an older copy never overwrites a newer one.
    QMetaObject::invokeMethod(
        this,
        [this, nome = estado.Nome] {
            if (const Controle* c = modelo_.Procura(nome)) Aplica(c->Estado());
        },
        Qt::QueuedConnection);
}

void JanelaPrincipal::Aplica(const EstadoControle& e) {
    QWidget* w = Widget(e.Nome);
    if (w == nullptr) return;
    w->setEnabled(e.Enabled);
    const QString texto = ParaQt(e.Texto);
    switch (e.Tipo) {
        case TipoControle::Rotulo: {
            auto* l = static_cast<QLabel*>(w);
            l->setText(texto);
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, ParaQColor(e.Color));
            l->setPalette(p);
            break;
        }
        case TipoControle::Campo: {
            auto* c = static_cast<QLineEdit*>(w);
            // Only a real change: setting the same text would move the cursor while typing.
            if (c->text() != texto) c->setText(texto);
            break;
        }
        case TipoControle::Marca: {
            auto* m = static_cast<QCheckBox*>(w);
            m->setText(texto);
            m->setChecked(e.Checked);
            break;
        }
        case TipoControle::Luz: {
            auto* l = static_cast<Lampada*>(w);
            l->SetCor(ParaQColor(e.Color));
            l->setToolTip(ParaQt(e.Dica));
            break;
        }
        case TipoControle::Barra: {
            auto* b = static_cast<QProgressBar*>(w);
            b->setMaximum(std::max(e.Max, 0));
            b->setValue(e.Position);
            break;
        }
        case TipoControle::Botao: {
            auto* b = static_cast<QPushButton*>(w);
            b->setText(texto);
            b->setToolTip(ParaQt(e.Dica));
            break;
        }
    }
}

void JanelaPrincipal::CaptionAlterado(const std::string&) {
    NaJanela([this] { setWindowTitle(ParaQt(modelo_.Caption())); });
}

void JanelaPrincipal::PaginaAlterada(int) {
    NaJanela([this] { Pagina->setCurrentIndex(modelo_.Pagina()); });
}

void JanelaPrincipal::VisibilidadeAlterada(bool) {
    NaJanela([this] {
        if (fechando_) return;
        if (modelo_.Fechado()) {
            close();
        } else if (modelo_.Visivel()) {
            if (!isVisible() || isMinimized()) MostraDaBandeja();
        } else {
            ativacaoPendente_ = true;
            if (CoolTrayIcon1 != nullptr)
                hide();
            else
                showMinimized();
        }
    });
}

void JanelaPrincipal::Repintar() {
    NaJanela([this] { update(); });
}

void JanelaPrincipal::MostraDaBandeja() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    Reapareceu();
    // Where the window never lost the activation (no window manager) no activation event
    // follows: the sequence runs here, as the window coming back would run it.
    if (isActiveWindow() && ativacaoPendente_) {
        ativacaoPendente_ = false;
        modelo_.FormActivate();
    }
}

void JanelaPrincipal::Reapareceu() {
    if (modelo_.Visivel()) return;
    modelo_.SetVisivel(true);
    modelo_.FormShow();
}

// ---- window events ----

bool JanelaPrincipal::event(QEvent* evento) {
    // Only the first show and a show after the window was hidden or minimised activate it
    // here (a dialog of the program closing over it does, in DialogoFechado). Coming back from
    // another program is no activation: it would revert unsaved edits and open the payroll
    // database each time.
    if (evento->type() == QEvent::WindowActivate && !fechando_ && ativacaoPendente_) {
        ativacaoPendente_ = false;
        modelo_.FormActivate();
    }
    return QMainWindow::event(evento);
}

void JanelaPrincipal::DialogoFechado() {
    if (fechando_ || !isVisible() || isMinimized()) return;
    // Here, before the caller of the dialog goes on: "Sim" on the confirmation must have
    // reverted unsaved edits before the run starts. A message of the activation itself does
    // nothing (the sequence is still running).
    ativacaoPendente_ = false;
    modelo_.FormActivate();
}

bool JanelaPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
    if (!objeto->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(objeto);
    if (evento->type() == QEvent::FocusOut && w->window() == this &&
        qobject_cast<QLineEdit*>(w) != nullptr) {
        SaiuDoCampo(static_cast<QLineEdit*>(w), static_cast<QFocusEvent*>(evento)->reason());
        return false;
    }
    if (evento->type() != QEvent::KeyPress) return false;
    if (w->window() != this) return false;
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const bool semModificador = (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) && semModificador) {
        // Enter moves on like Tab and never presses a button.
        focusNextChild();
        return true;
    }
    if (tecla->key() == Qt::Key_Escape && semModificador) {
        const QString nome = QString::fromStdString(modelo_.BotaoCancelamento());
        if (auto* b = findChild<QPushButton*>(nome); b != nullptr && b->isEnabled()) b->click();
        return true;
    }
    // The key filter of a field sees each typed character, as the field's key-press handler
    // would: no character for Delete or the arrows, and Tab, Esc and the other control keys
    // are navigation, never typed (backspace, which erases, is judged like a character).
    if (modelo_.Passos.TeclaCampo && qobject_cast<QLineEdit*>(w) != nullptr &&
        tecla->text().size() == 1 && tecla->key() != Qt::Key_Delete) {
        const std::string caractere = DoQt(tecla->text());
        const auto c = caractere.empty() ? 0 : static_cast<unsigned char>(caractere[0]);
        const bool digitado = c == '\b' || (c >= 0x20 && c != 0x7F);
        if (caractere.size() == 1 && digitado &&
            !modelo_.Passos.TeclaCampo(w->objectName().toStdString(), caractere[0]))
            return true;
    }
    return false;
}

void JanelaPrincipal::SaiuDoCampo(QLineEdit* campo, Qt::FocusReason motivo) {
    // Leaving a field is moving to another control; the window losing the focus (to a dialog
    // or another program) is not.
    if (!modelo_.Passos.SaidaCampo || motivo == Qt::ActiveWindowFocusReason ||
        motivo == Qt::PopupFocusReason)
        return;
    // After the focus has moved: the check may show a message.
    QTimer::singleShot(0, this, [this, campo = QPointer<QLineEdit>(campo)] {
        if (campo == nullptr || !modelo_.Passos.SaidaCampo) return;
        if (!modelo_.Passos.SaidaCampo(campo->objectName().toStdString()) && campo->isVisible())
            campo->setFocus(Qt::OtherFocusReason);
    });
}

void JanelaPrincipal::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    // A show by the window system (restored, mapped again) counts only after a hide.
    if (evento->spontaneous()) {
        Reapareceu();
        return;
    }
    modelo_.SetVisivel(true);
    modelo_.FormShow();
}

void JanelaPrincipal::changeEvent(QEvent* evento) {
    QMainWindow::changeEvent(evento);
    if (evento->type() != QEvent::WindowStateChange) return;
    const auto antes = static_cast<QWindowStateChangeEvent*>(evento)->oldState();
    if (isMinimized()) ativacaoPendente_ = true;
    if ((antes & Qt::WindowMinimized) && !isMinimized() && isVisible()) Reapareceu();
}

void JanelaPrincipal::hideEvent(QHideEvent* evento) {
    QMainWindow::hideEvent(evento);
    // Shown again later, it is activated again.
    ativacaoPendente_ = true;
    if (!evento->spontaneous() && !fechando_) modelo_.SetVisivel(false);
}

void JanelaPrincipal::closeEvent(QCloseEvent* evento) {
    if (!modelo_.Fechado()) modelo_.BtSaidaClick();
    if (!modelo_.Fechado()) {
        // A run is in progress: it stops after the row in hand and concludes; the model then
        // closes the window for good.
        evento->ignore();
        emit Saindo();
        return;
    }
    fechando_ = true;
    Timer1->stop();
    evento->accept();
    emit Encerrado();
}

}  // namespace kv
