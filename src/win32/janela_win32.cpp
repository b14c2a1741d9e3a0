/*
 * Puts the program's window, modal dialogs and notification-area icon on screen through plain
 * Win32, all on one thread. The model held by Agente owns the state: its observer calls are
 * carried to that thread by Fila and written into the controls by Aplica, while clicks and typing
 * return to it through Trata and ProcCampo. Database work runs on the threads of ExecutorWin32,
 * whose conclusions come back through the same queue. A message raised on another thread is shown
 * here while that thread waits. So the queue is built first and destroyed last, and messages must
 * go on being dispatched until running work has concluded.
 */
#include "win32/janela_win32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/agente.h"
#include "shell/historico.h"
#include "shell/kvuini.h"
#include "shell/pedido_parada.h"
#include "shell/relogio.h"
#include "shell/situacao.h"
#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {

namespace {

// Numbers from WM_APP up are reserved for a program's own messages, so these clash with neither
// the system's nor the common controls' messages.
constexpr UINT WM_KV_FILA = WM_APP + 1;         // work handed over by another thread
constexpr UINT WM_KV_BANDEJA = WM_APP + 2;      // the notification-area icon's mouse
constexpr UINT WM_KV_SAIDA_CAMPO = WM_APP + 3;  // a field was left (after the focus moved)
constexpr UINT WM_KV_MOSTRA = WM_APP + 4;       // the window is to be shown (second start)
constexpr int IdMinimizar = 100;
constexpr int IdAtualizar = 101, IdMostrar = 102, IdSair = 103;
// Child identifiers count up from here in Cria, well clear of the menu commands 100 to 103.
constexpr int IdPrimeiroControle = 1000;
constexpr UINT_PTR IdTimer1 = 1;
constexpr const wchar_t* ClasseJanela = L"KvNETw8Janela";
constexpr const wchar_t* ClasseDialogo = L"KvNETw8Dialogo";
constexpr const wchar_t* ClasseFila = L"KvNETw8Fila";

HINSTANCE Instancia() {
    return GetModuleHandleW(nullptr);
}

// The model's texts are Windows-1252; this file's literals are UTF-8.
std::wstring Convertido(const std::string& texto, UINT pagina) {
    // An empty text returns here because MultiByteToWideChar reports a length of 0 as an error.
    // Otherwise the first call measures and the second fills; the length is passed explicitly, so
    // no terminator is counted in the result.
    if (texto.empty()) return {};
    const int n =
        MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}
// The wide text of one of the model's (Windows-1252), cleaned as every shown text is: control
// characters from the databases shown visibly, the lines kept. Other code pages: converted only.
std::wstring Largo(const std::string& texto, UINT pagina = 1252) {
    return pagina == 1252 ? Convertido(visivelLinhas(texto), 1252) : Convertido(texto, pagina);
}
std::wstring Utf8(const char* texto) {
    return Largo(texto, CP_UTF8);
}
// The way back from the controls to the model. With no flags given, a character that Windows-1252
// lacks is replaced by a similar one or by the system's default character, so the text still
// converts.
std::string Estreito(const std::wstring& texto) {
    if (texto.empty()) return {};
    const int n = WideCharToMultiByte(1252, 0, texto.data(), static_cast<int>(texto.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(1252, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n, nullptr,
                        nullptr);
    return r;
}
// Line ends as the edit controls want them.
std::wstring ComCrLf(const std::wstring& texto) {
    // Every CR is dropped and one is put before each LF, so "a\nb" and "a\r\nb" both become
    // "a\r\nb" and text that already has CR LF is not doubled.
    std::wstring r;
    for (wchar_t c : texto) {
        if (c == L'\r') continue;
        if (c == L'\n') r += L'\r';
        r += c;
    }
    return r;
}
std::wstring TextoDe(HWND h) {
    // One place more than the length, for the terminator GetWindowTextW writes; the text is then
    // cut to the count really copied.
    std::wstring r(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    r.resize(static_cast<std::size_t>(GetWindowTextW(h, r.data(), static_cast<int>(r.size()))));
    return r;
}
void MudaTexto(HWND h, const std::wstring& texto) {
    // Only a real change: the same text again would flicker, or move the cursor while typing.
    if (TextoDe(h) != texto) SetWindowTextW(h, texto.c_str());
}
COLORREF Rgb(Cor c) {
    return RGB(c.R, c.G, c.B);
}
template <std::size_t N>
void Copia(wchar_t (&destino)[N], const std::wstring& origem) {
    // Text too long for the fixed array is cut, keeping room for the terminator: a 64-character
    // field takes 63 characters.
    const std::size_t n = std::min(origem.size(), N - 1);
    std::copy_n(origem.data(), n, destino);
    destino[n] = L'\0';
}

// Runs work on the window's thread, handed over from any thread through a message-only
// window (its messages come through every modal loop, a dialog's included).
class Fila {
  public:
    // Must be constructed on the window's thread: that thread's id is kept for NaThread, and a
    // window's messages are delivered to the thread that created it, which is what makes Proc run
    // the work there.
    Fila() : thread_(GetCurrentThreadId()) {
        WNDCLASSW c{};
        c.lpfnWndProc = Proc;
        c.hInstance = Instancia();
        c.lpszClassName = ClasseFila;
        RegisterClassW(&c);
        hwnd_ = CreateWindowExW(0, ClasseFila, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                Instancia(), nullptr);
        // Set after creation, so the messages of the creation itself find no object and go to
        // DefWindowProcW.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Windows lets a window be destroyed only by the thread that made it, so the queue must go on
    // the thread it was built on. Work still waiting is dropped with the deque, without being run.
    ~Fila() { DestroyWindow(hwnd_); }
    Fila(const Fila&) = delete;
    Fila& operator=(const Fila&) = delete;

    bool NaThread() const { return GetCurrentThreadId() == thread_; }
    // Callable from any thread. The work goes into the deque first and the message follows, one
    // message per item, so items run in the order they were queued. Even on the window's own
    // thread the work runs later, from the message loop, not inside this call.
    void Posta(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> l(mutex_);
            fila_.push_back(std::move(f));
        }
        PostMessageW(hwnd_, WM_KV_FILA, 0, 0);
    }
    // On the window's thread the work is done when this returns; from another thread it is merely
    // queued, so a caller there must not count on its effect yet.
    void NaJanela(std::function<void()> f) {
        if (NaThread())
            f();
        else
            Posta(std::move(f));
    }

  private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* f = reinterpret_cast<Fila*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (m != WM_KV_FILA || f == nullptr) return DefWindowProcW(h, m, w, l);
        std::function<void()> trabalho;
        {
            // The lock is released before the work runs. The work may then call Posta itself
            // without blocking, and a dialog opened by it can go on taking the next items through
            // its own message loop.
            std::lock_guard<std::mutex> t(f->mutex_);
            if (f->fila_.empty()) return 0;
            trabalho = std::move(f->fila_.front());
            f->fila_.pop_front();
        }
        trabalho();
        return 0;
    }
    HWND hwnd_ = nullptr;
    DWORD thread_;
    std::mutex mutex_;
    std::deque<std::function<void()>> fila_;
};

// The database work of a run or of the activation on a thread of its own, its conclusion on
// the window's thread.
class ExecutorWin32 {
  public:
    explicit ExecutorWin32(Fila& fila) : fila_(fila) {}
    // Waits for work still going on: it closes its connections itself.
    ~ExecutorWin32() {
        // The thread may still be in the database here; destroying a joinable std::thread would
        // end the program, so it is joined.
        if (thread_.joinable()) thread_.join();
    }
    ExecutorWin32(const ExecutorWin32&) = delete;
    ExecutorWin32& operator=(const ExecutorWin32&) = delete;

    void Executa(std::function<void()> trabalho, std::function<void()> conclusao) {
        // The driver never starts a second run while one is in progress.
        if (thread_.joinable()) return;
        // thread_ stays joinable from here until the posted conclusion joins it. That is what
        // Ocupado reports, so the executor also counts as busy between the end of the work and the
        // conclusion on the window's thread.
        thread_ = std::thread([this, trabalho = std::move(trabalho), conclusao]() {
            trabalho();
            fila_.Posta([this, conclusao] {
                // Joined on the window's thread, since a thread cannot join itself; it has nothing
                // left to do after Posta, so the wait is short. The join comes before conclusao so
                // that the conclusion finds the executor free and may start new work.
                thread_.join();
                conclusao();
            });
        });
    }
    bool Ocupado() const { return thread_.joinable(); }

  private:
    Fila& fila_;
    std::thread thread_;
};

// ---- the two dialogs ----

struct EstadoDialogo {
    // Lives on the stack of MostraDialogo, and the dialog's user data points to it. ProcDialogo
    // writes the answer and Feito; the loop in MostraDialogo reads them. Respostas gives the
    // answer letter of each button by its window.
    std::string Resposta;
    bool Feito = false;
    std::map<HWND, const char*> Respostas;
};

// Records the outcome without destroying anything: MostraDialogo sees Feito and takes the dialog
// down. WM_CLOSE is therefore kept from DefWindowProcW, which would destroy the window while the
// loop still uses it.
LRESULT CALLBACK ProcDialogo(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* e = reinterpret_cast<EstadoDialogo*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (e != nullptr) {
        if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
            if (auto it = e->Respostas.find(reinterpret_cast<HWND>(l)); it != e->Respostas.end()) {
                e->Resposta = it->second;
                e->Feito = true;
                return 0;
            }
        }
        if (m == WM_CLOSE) {  // the close box: the caller's default stands
            e->Feito = true;
            return 0;
        }
        // Gives the icon and the two text lines the same white as the dialog's own background.
        if (m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    return DefWindowProcW(h, m, w, l);
}

// Dialogs now on screen: closed with their default when the program ends.
std::mutex dialogosMutex;
// Guarded by dialogosMutex. A window is listed from just before it is shown until just before it
// is destroyed, so Encerra can post to each entry.
std::set<HWND> dialogosAbertos;

// A modal dialog of the program: an icon, two centred lines split by "#", the buttons.
std::string MostraDialogo(HWND dono, TipoDialogo tipo, const std::string& texto,
                          const std::string& padrao, HFONT fonte, HFONT negrito, double escala) {
    // The class is registered once, by the initialiser of a static, when the first dialog is
    // needed. The rest measures the text, builds the window around it, and then runs a message
    // loop here until an answer is given; the call returns "S", "N", "C" or the default it was
    // given.
    static const bool registrada = [] {
        WNDCLASSW c{};
        c.lpfnWndProc = ProcDialogo;
        c.hInstance = Instancia();
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        c.lpszClassName = ClasseDialogo;
        return RegisterClassW(&c) != 0;
    }();
    (void)registrada;
    // Sizes are written for 96 DPI and rounded to the nearest pixel: at a scale of 1.25, 26
    // becomes 32.5 and so 33.
    auto px = [escala](int v) { return static_cast<int>(v * escala + 0.5); };
    const bool confirmacao = tipo == TipoDialogo::Confirmacao;
    const LinhasMensagem linhas = Divide_Mensagem(texto);
    const std::wstring l1 = ComCrLf(Largo(linhas.Linha1)), l2 = ComCrLf(Largo(linhas.Linha2));

    // The lines' heights, wrapped at the text's width.
    const int largura = px(360);
    HDC dc = GetDC(nullptr);
    // The bold font is selected before measuring because both lines are drawn in it; measured in
    // another font, the wrapping and the heights would not match what the controls show.
    HGDIOBJ antiga = SelectObject(dc, negrito);
    auto altura = [&](const std::wstring& t) {
        if (t.empty()) return 0;
        // With DT_CALCRECT nothing is drawn: the text is wrapped at the given width and the bottom
        // edge moves to the height needed. An empty line counts 0, so a message without "#" takes
        // no room for a second line.
        RECT r{0, 0, largura, 0};
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r,
                  DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        return static_cast<int>(r.bottom);
    };
    const int a1 = altura(l1), a2 = altura(l2);
    SelectObject(dc, antiga);
    ReleaseDC(nullptr, dc);
    const int topo = px(16), corpo = std::max(px(48), a1 + a2 + px(8));
    const int yBotoes = topo + corpo + px(16);
    RECT cliente{0, 0, largura + px(100), yBotoes + px(48)};
    const DWORD estilo = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Turns the wanted client area into the size of the whole window, since CreateWindowExW takes
    // the size with caption and borders.
    AdjustWindowRectEx(&cliente, estilo, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
    const int lj = cliente.right - cliente.left, aj = cliente.bottom - cliente.top;
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const std::wstring titulo = confirmacao ? Utf8("Confirmação") : Utf8("Mensagem");
    // Without an owner nothing would keep the dialog above other windows, so it is made topmost
    // then. It is centred on the work area, not on the owner, and is created hidden, so the
    // controls added next don't appear one by one.
    HWND d = CreateWindowExW(
        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (dono == nullptr ? WS_EX_TOPMOST : 0),
        ClasseDialogo, titulo.c_str(), estilo, (area.left + area.right - lj) / 2,
        (area.top + area.bottom - aj) / 2, lj, aj, dono, nullptr, Instancia(), nullptr);
    EstadoDialogo estado;
    estado.Resposta = padrao;
    auto filho = [&](const wchar_t* classe, const std::wstring& t, DWORD e, int x, int y, int cx,
                     int cy, HFONT f) {
        HWND c = CreateWindowExW(0, classe, t.c_str(), WS_CHILD | WS_VISIBLE | e, x, y, cx, cy, d,
                                 nullptr, Instancia(), nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
        return c;
    };
    HWND icone = filho(L"STATIC", L"", SS_ICON, px(14), topo, px(32), px(32), fonte);
    SendMessageW(
        icone, STM_SETICON,
        reinterpret_cast<WPARAM>(LoadIconW(
            nullptr, reinterpret_cast<LPCWSTR>(confirmacao ? IDI_QUESTION : IDI_INFORMATION))),
        0);
    // The text is centred in the body: at scale 1, a single line of 16 in a body of 48 starts at
    // 16 + (48 - 16) / 2 = 32.
    const int x = px(70), y1 = topo + (corpo - a1 - a2) / 2;
    filho(L"STATIC", l1, SS_CENTER, x, y1, largura, a1, negrito);
    filho(L"STATIC", l2, SS_CENTER, x, y1 + a1, largura, a2, negrito);

    struct B {
        const char* caption;
        const char* resposta;
    };
    // The single "OK" answers "S", the same letter as "Sim".
    std::vector<B> botoes;
    if (confirmacao)
        botoes = {{"&Sim", "S"}, {"&Não", "N"}, {"&Cancelar", "C"}};
    else
        botoes = {{"OK", "S"}};
    const int lb = px(90), ab = px(26), espaco = px(8);
    // Places the row of buttons towards the right edge. At scale 1 the client is 460 wide: three
    // buttons start at 460 - 12 - 3 * 98 = 154, then 252 and 350; a single one starts at 350 too.
    int xb = (largura + px(100)) - px(12) - static_cast<int>(botoes.size()) * (lb + espaco);
    HWND padraoBotao = nullptr;
    for (const B& b : botoes) {
        HWND h = filho(L"BUTTON", Utf8(b.caption), BS_PUSHBUTTON | WS_TABSTOP, xb, yBotoes, lb, ab,
                       fonte);
        // The first button becomes the default one until "Não" takes its place. A confirmation
        // whose default is "C" or empty therefore also puts Enter on "Não", while a message has
        // "OK" whatever its default.
        estado.Respostas[h] = b.resposta;
        // Enter answers the caller's default: "Sim" when it is "S", otherwise "Não".
        if (padraoBotao == nullptr ||
            (confirmacao && padrao != "S" && std::string(b.resposta) == "N"))
            padraoBotao = h;
        xb += lb + espaco;
    }
    // The state is attached once the map of buttons is complete; messages before this point go to
    // DefWindowProcW.
    SetWindowLongPtrW(d, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&estado));
    SendMessageW(padraoBotao, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);

    {
        std::lock_guard<std::mutex> l(dialogosMutex);
        dialogosAbertos.insert(d);
    }
    // A disabled owner takes no mouse or keyboard input, which is what makes the dialog modal.
    if (dono != nullptr) EnableWindow(dono, FALSE);
    ShowWindow(d, SW_SHOW);
    SetForegroundWindow(d);
    SetFocus(padraoBotao);
    MSG msg;
    bool sair = false;
    // The loop takes the messages of every window of this thread, not just the dialog's, so the
    // clock, the posted work of Fila and the notification-area icon go on while the question is
    // open.
    while (!estado.Feito) {
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error. Either way the answer stays what it was, the caller's
        // default. WM_QUIT is consumed by this loop, so it is remembered and posted again below
        // for the loop outside.
        if (r <= 0) {
            sair = r == 0;
            break;
        }
        // Looked at before IsDialogMessageW, which would turn Enter and Esc into WM_COMMAND
        // messages carrying standard identifiers instead of an answer of this dialog.
        if (msg.message == WM_KEYDOWN && (msg.hwnd == d || IsChild(d, msg.hwnd))) {
            if (msg.wParam == VK_ESCAPE) {
                // Esc is "Cancelar", an answer of its own, not the close box.
                if (confirmacao) estado.Resposta = "C";
                estado.Feito = true;
                continue;
            }
            if (msg.wParam == VK_RETURN) {
                HWND foco = GetFocus();
                // Enter answers the button that has the focus, so one reached with Tab counts;
                // with the focus elsewhere in the dialog it answers the default button.
                auto it = estado.Respostas.find(foco);
                if (it == estado.Respostas.end()) it = estado.Respostas.find(padraoBotao);
                estado.Resposta = it->second;
                estado.Feito = true;
                continue;
            }
        }
        if (IsDialogMessageW(d, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    {
        std::lock_guard<std::mutex> l(dialogosMutex);
        dialogosAbertos.erase(d);
    }
    // The owner is enabled before the dialog is destroyed. In the other order Windows would find
    // it disabled, and could activate the window of another program instead.
    if (dono != nullptr) EnableWindow(dono, TRUE);
    // Detached first, so that the messages sent during the destruction no longer reach the state,
    // which ends with this call.
    SetWindowLongPtrW(d, GWLP_USERDATA, 0);
    DestroyWindow(d);
    if (dono != nullptr && IsWindowVisible(dono)) SetForegroundWindow(dono);
    // Hands the exit code on to the outer message loop, which would otherwise go on waiting.
    if (sair) PostQuitMessage(static_cast<int>(msg.wParam));
    return estado.Resposta;
}

class JanelaWin32;

// Shows the dialogs on the window's thread; a caller on another thread (the run) waits for
// the answer.
class ApresentadorWin32 : public Apresentador {
  public:
    explicit ApresentadorWin32(Fila& fila) : fila_(fila) {}
    void DefineJanela(JanelaWin32* janela) { janela_ = janela; }
    void Apresenta(TipoDialogo tipo, const std::string& texto, std::string& resposta) override;
    // The program is ending: a dialog on screen closes with its default answer, and later
    // messages go to stderr with the default answer, so that no run waits on one.
    void Encerra() {
        // Set before the dialogs are closed, so that a message asked for from now on goes to the
        // console. WM_CLOSE is posted, not sent: each dialog ends in its own loop, and that loop
        // needs the mutex held here to take itself off the list.
        encerrando_ = true;
        std::lock_guard<std::mutex> l(dialogosMutex);
        for (HWND d : dialogosAbertos) PostMessageW(d, WM_CLOSE, 0, 0);
    }

  private:
    void ApresentaAqui(TipoDialogo tipo, const std::string& texto, std::string& resposta);
    Fila& fila_;
    // Null until DefineJanela is called and again when the window is about to go; during those
    // times messages are printed on stderr.
    JanelaWin32* janela_ = nullptr;
    std::atomic<bool> encerrando_{false};
    ApresentadorConsole console_{stderr};
};

// ---- the notification-area icon's pictures ----

// The program's mark with a badge in the corner that says the state. Drawn: no image files.
HICON DesenhaIcone(EstadoIcone estado, int n) {
    // Returns an icon the caller owns and must destroy. An icon needs a colour bitmap and a mask,
    // and both are drawn through the same memory context, one after the other.
    HDC tela = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(tela);
    // Made compatible with the screen: a fresh memory context holds a monochrome bitmap, and a
    // bitmap compatible with it would have no colours.
    HBITMAP cor = CreateCompatibleBitmap(tela, n, n);
    HBITMAP mascara = CreateBitmap(n, n, 1, 1, nullptr);
    ReleaseDC(nullptr, tela);
    // A negative height asks for the height of the characters themselves: 7 pixels for an icon of
    // 16.
    HFONT fonte = CreateFontW(-n * 7 / 16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              0, 0, ANTIALIASED_QUALITY, 0, L"Tahoma");
    const auto corSelo = CorDoSelo(estado);
    const COLORREF selo = corSelo ? RGB(corSelo->R, corSelo->G, corSelo->B) : RGB(0, 0, 0);
    const bool comSelo = estado != EstadoIcone::SemHistorico;
    // The same shapes twice: in colour, and black on the white (transparent) mask.
    for (int passo = 0; passo < 2; ++passo) {
        const bool naMascara = passo == 1;
        HGDIOBJ antigo = SelectObject(dc, naMascara ? static_cast<HGDIOBJ>(mascara) : cor);
        RECT tudo{0, 0, n, n};
        // Outside the shapes the colour bitmap must be black where the mask is white: Windows
        // combines both with the screen, and another colour there would tint the background.
        FillRect(dc, &tudo,
                 static_cast<HBRUSH>(GetStockObject(naMascara ? WHITE_BRUSH : BLACK_BRUSH)));
        HBRUSH fundo = CreateSolidBrush(naMascara ? RGB(0, 0, 0) : RGB(0, 64, 128));
        HGDIOBJ pincel = SelectObject(dc, fundo);
        HGDIOBJ caneta = SelectObject(dc, GetStockObject(NULL_PEN));
        // One pixel is added because a shape drawn with the null pen comes out a pixel smaller at
        // the right and at the bottom.
        RoundRect(dc, 0, 0, n + 1, n + 1, n / 4, n / 4);
        // The letters are left out of the mask, where the square behind them is already solid
        // black and so opaque.
        if (!naMascara) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            HGDIOBJ f = SelectObject(dc, fonte);
            // With a badge the letters keep to the upper left: for n = 16 a box of 13 by 12, with
            // the badge from 8 to 16 in both directions. Without one they use the whole square.
            RECT r{0, 0, comSelo ? n * 13 / 16 : n, comSelo ? n * 3 / 4 : n};
            DrawTextW(dc, L"Kv", 2, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, f);
        }
        if (comSelo) {
            HBRUSH b = CreateSolidBrush(naMascara ? RGB(0, 0, 0) : selo);
            HPEN p = CreatePen(PS_SOLID, std::max(1, n / 16),
                               naMascara ? RGB(0, 0, 0) : RGB(255, 255, 255));
            SelectObject(dc, b);
            SelectObject(dc, p);
            Ellipse(dc, n / 2, n / 2, n, n);
            // The brush and pen of the badge are replaced in the context before they are deleted,
            // since GDI does not delete an object that is still selected.
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, fundo);
            DeleteObject(b);
            DeleteObject(p);
        }
        SelectObject(dc, caneta);
        SelectObject(dc, pincel);
        DeleteObject(fundo);
        // The bitmap has to leave the context before the other one is drawn and before
        // CreateIconIndirect reads it.
        SelectObject(dc, antigo);
    }
    DeleteObject(fonte);
    DeleteDC(dc);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mascara;
    info.hbmColor = cor;
    // The icon gets copies of both bitmaps, so the originals are deleted here.
    HICON icone = CreateIconIndirect(&info);
    DeleteObject(cor);
    DeleteObject(mascara);
    return icone;
}

// ---- the main window ----

class JanelaWin32 : public ObservadorJanela, public ObservadorAtualizacao {
  public:
    JanelaWin32(Agente& agente, Fila& fila);
    ~JanelaWin32() override;
    JanelaWin32(const JanelaWin32&) = delete;
    JanelaWin32& operator=(const JanelaWin32&) = delete;

    HWND Hwnd() const { return hwnd_; }
    // The first show: the window, the notification-area icon, the activation.
    void Abre();
    // Enter as Tab and Esc, before the dialog manager sees the keys; true when taken.
    bool Tecla(const MSG& m);
    // A dialog of the program has just closed over the window: the activation sequence runs,
    // when the window is on screen.
    void DialogoFechado();
    // A minimised window still counts as visible for Windows, hence the second test. This is the
    // real window's state, which can differ for a while from modelo_.Visivel().
    bool Visivel() const { return IsWindowVisible(hwnd_) && !IsIconic(hwnd_); }
    HFONT Fonte() const { return fonte_; }
    HFONT Negrito() const { return negrito_; }
    double Escala() const { return escala_; }

    // ---- ObservadorJanela (any thread) ----
    void ControleAlterado(const EstadoControle& estado) override;
    void CaptionAlterado(const std::string& caption) override;
    void PaginaAlterada(int indice) override;
    void VisibilidadeAlterada(bool visivel) override;
    void Repintar() override;
    // ---- ObservadorAtualizacao (any thread) ----
    void FimAtualizacao(const ExecucaoRegistrada& execucao) override;

  private:
    // The window that shows one control of the model, with the control's kind, which tells Trata
    // how to read a notification.
    struct Vista {
        HWND H = nullptr;
        TipoControle Tipo = TipoControle::Rotulo;
    };
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l);
    static LRESULT CALLBACK ProcCampo(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id,
                                      DWORD_PTR dados);
    LRESULT Trata(UINT m, WPARAM w, LPARAM l);

    int Px(int v) const { return static_cast<int>(v * escala_ + 0.5); }
    HFONT NovaFonte(int pontos, bool negrito, bool italico = false);
    HWND Cria(const wchar_t* classe, const std::wstring& texto, DWORD estilo, int x, int y, int cx,
              int cy, int pagina, HFONT fonte = nullptr);
    HWND Texto(const char* utf8, int x, int y, int cx, int cy, int pagina, DWORD estilo = 0);
    HWND Grupo(const char* utf8, int x, int y, int cx, int cy, int pagina);
    void Registra(Controle& c, HWND h);
    HWND Rot(Rotulo& r, int x, int y, int cx, int cy, int pagina, HFONT f = nullptr,
             DWORD estilo = 0);
    HWND Campo(CampoTexto& c, int x, int y, int cx, int cy, int pagina);
    HWND Marca(CaixaMarca& c, int x, int y, int cx, int cy, int pagina);
    HWND Bot(Botao& b, int x, int y, int cx, int cy, int pagina);
    HWND Luz_(Luz& l, int x, int y, int cx, int cy, int pagina);
    HWND Bar(Barra& b, int x, int y, int cx, int cy, int pagina);

    void MontaTitulo();
    void MontaPrincipal();
    void MontaArquivos();
    void MontaProgramacao();
    void MontaProgresso();
    void MontaHistorico();
    void MontaRodape();

    void Aplica(const EstadoControle& e);
    void MostraPagina(int pagina);
    void MostraDaBandeja();
    void Reapareceu();
    void Ativa();
    void Fecha();

    void RecarregaHistorico();
    void MostraDetalhes();
    void AvisoDoDiario(const std::string& texto);

    void AdicionaBandeja();
    void AplicaBandeja();
    void Notifica(const std::wstring& titulo, const std::wstring& texto, DWORD tipo);
    void MenuBandeja();

    Agente& agente_;
    Tkvfini& modelo_;
    Fila& fila_;
    // Runs the database work of the activation, apart from the executor of the runs. Its
    // destructor joins the thread, so destroying the window waits for that work.
    ExecutorWin32 executorAtivacao_;
    double escala_ = 1.0;
    HWND hwnd_ = nullptr;
    HWND tab_ = nullptr;
    HWND dicas_ = nullptr;
    HFONT fonte_ = nullptr, negrito_ = nullptr;
    std::vector<HFONT> fontes_;
    HBRUSH faixa_ = nullptr;
    // vistas_ goes from a control's name to its window and nomes_ from the window to the name;
    // Registra fills both. Fixed texts, frames and the history's controls are in neither, so
    // Aplica and the WM_COMMAND code pass them by.
    std::map<std::string, Vista> vistas_;
    std::map<HWND, std::string> nomes_;
    // The text colour of a label or the fill of a light. A window without an entry is drawn in the
    // system's text colour.
    std::map<HWND, COLORREF> cores_;
    std::set<HWND> comFaixa_;
    // Every child of a page with its page; the windows drawn under the others.
    std::vector<std::pair<HWND, int>> paginas_;
    std::vector<HWND> fundos_;
    int proximoId_ = IdPrimeiroControle;
    // True while Aplica writes to a control. Setting the text of a field sends EN_CHANGE at once,
    // and Trata ignores it because of this flag; otherwise the model's own value would come back
    // as typing.
    bool aplicando_ = false;
    // Says that the next activation has to run FormActivate. It starts true, is set again when the
    // window is hidden or minimised, and is cleared by Ativa and DialogoFechado.
    bool ativacaoPendente_ = true;
    // Set once by Fecha and not reset: from then on the window is neither shown nor activated by
    // the code here.
    bool fechando_ = false;
    // Controls changed on another thread, applied once on the window's.
    std::mutex pendentesMutex_;
    std::set<std::string> pendentes_;
    // A posted function will empty pendentes_. Guarded, like that set, by pendentesMutex_.
    bool pendentesAgendados_ = false;
    // The "Histórico" page.
    HWND lista_ = nullptr, detalhes_ = nullptr, avisoHistorico_ = nullptr;
    // In the order of the list's rows, so that a row number is an index here.
    std::vector<ExecucaoRegistrada> execucoes_;
    std::function<void(const std::string&)> avisoAnterior_;
    // The notification-area icon.
    std::array<HICON, 5> icones_{};
    HICON iconeJanela_ = nullptr;
    NOTIFYICONDATAW icone_{};
    // The icon is really in the notification area. Updates, balloons and hiding the window depend
    // on it.
    bool bandeja_ = false;
    UINT barraCriada_ = 0;
    std::atomic<bool> bandejaPendente_{false};
};

// The position of "Histórico" among the tabs: a page number and the index of its tab are the same
// thing throughout.
constexpr int PaginaHistorico = 4;
// Marks a child that belongs to no page, such as the title, the tabs and the footer. It is left
// out of paginas_, so MostraPagina does not hide it.
constexpr int SemPagina = -1;
// Where the pages' controls start (inside the tab control).
constexpr int Ox = 18, Oy = 80;

JanelaWin32::JanelaWin32(Agente& agente, Fila& fila)
    : agente_(agente), modelo_(agente.Janela), fila_(fila), executorAtivacao_(fila) {
    // The scale comes first, because the fonts and each call to Px depend on it: 96 DPI gives 1.0
    // and 120 gives 1.25.
    HDC tela = GetDC(nullptr);
    escala_ = GetDeviceCaps(tela, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, tela);
    fonte_ = NovaFonte(9, false);
    negrito_ = NovaFonte(9, true);
    faixa_ = CreateSolidBrush(RGB(230, 236, 245));

    // LR_SHARED leaves the icon to the system, which is why the destructor does not destroy it as
    // it does the drawn ones.
    iconeJanela_ = static_cast<HICON>(
        LoadImageW(Instancia(), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = Proc;
    c.hInstance = Instancia();
    c.hIcon = iconeJanela_;
    c.hIconSm = iconeJanela_;
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = ClasseJanela;
    RegisterClassExW(&c);

    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, IdMinimizar, L"Minimizar");
    // No sizing border and no maximise box: the controls sit at fixed places in a client area of
    // 640 by 486, scaled by Px.
    const DWORD estilo = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, Px(640), Px(486)};
    AdjustWindowRectEx(&r, estilo, TRUE, WS_EX_CONTROLPARENT);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int lj = r.right - r.left, aj = r.bottom - r.top;
    hwnd_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, ClasseJanela, Largo(modelo_.Caption()).c_str(), estilo,
                        (area.left + area.right - lj) / 2, (area.top + area.bottom - aj) / 2, lj,
                        aj, nullptr, menu, Instancia(), this);

    // One tooltip window serves all the lights; it is owned by the main window and is destroyed
    // with it.
    dicas_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                             nullptr, Instancia(), nullptr);

    // Children are created in the order Tab should follow: the tabs, then the controls of each
    // page from top to bottom, then the footer buttons.
    MontaTitulo();
    // Only the tabs: the pages' frame is drawn with the window's background, so that every
    // control sits on the same colour whatever the theme paints inside a tab control.
    tab_ = Cria(WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, 6, 46, 628, 24, SemPagina);
    const char* titulos[] = {"Principal", "Arquivos", "Programação", "Progresso", "Histórico"};
    int i = 0;
    for (const char* t : titulos) {
        // A local copy, because the structure wants a pointer to writable text; the control keeps
        // its own copy of the caption.
        std::wstring w = Utf8(t);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = w.data();
        SendMessageW(tab_, TCM_INSERTITEMW, static_cast<WPARAM>(i++),
                     reinterpret_cast<LPARAM>(&item));
    }
    MontaPrincipal();
    MontaArquivos();
    MontaProgramacao();
    MontaProgresso();
    MontaHistorico();
    MontaRodape();
    // The warning line: what a run nobody started, or one that could not start, had to say.
    Rot(modelo_.LbAviso, 8, 462, 624, 20, SemPagina, nullptr, SS_SUNKEN | SS_LEFTNOWORDWRAP);
    // Frames under the controls they hold.
    for (HWND h : fundos_) SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // A payroll server that does not answer must not stop the window: the activation opens
    // the payroll database on a thread of its own, the clock and the timer go on meanwhile.
    modelo_.ExecutaBancosAtivacao = [this](std::function<void()> trabalho,
                                           std::function<void()> conclusao) {
        executorAtivacao_.Executa(std::move(trabalho), std::move(conclusao));
    };
    // The notice handler in place before is kept, and the destructor puts it back.
    avisoAnterior_ = std::exchange(agente_.Diario.Aviso,
                                   [this](const std::string& texto) { AvisoDoDiario(texto); });
    agente_.Situacao.AoMudar = [this] {
        // From the run's thread, a row at a time: one update waiting is enough.
        if (bandejaPendente_.exchange(true)) return;
        fila_.Posta([this] {
            // Cleared before the state is read. A change arriving while the icon is being updated
            // then posts another update, so the last state is not missed.
            bandejaPendente_ = false;
            AplicaBandeja();
        });
    };
    agente_.Situacao.AoNotificar = [this](const Balao& b) {
        // The balloon is captured by copy, since the work may run after the caller on the run's
        // thread has moved on.
        fila_.NaJanela([this, b] {
            Notifica(Largo(b.Titulo), Largo(b.Texto), b.Falha ? NIIF_ERROR : NIIF_INFO);
        });
    };

    // The window as the model holds it now; later changes come through the observer.
    modelo_.Observa(this);
    // Labels, fields and buttons were created with empty texts; this first pass fills them in,
    // along with colours, marks and bar positions.
    for (Controle* k : modelo_.Controles()) Aplica(k->Estado());
    MostraPagina(modelo_.Pagina());
    agente_.Atualizacao.Eventos.Observa(this);
    RecarregaHistorico();
    // One tick a second, passed on to modelo_.Timer1Timer by Trata.
    SetTimer(hwnd_, IdTimer1, 1000, nullptr);
}

// First undoes each callback and observer that holds this object, so that the agent, which lives
// longer, cannot call into it. The window goes next, and the fonts and the brush last, because the
// controls use them as long as they exist.
JanelaWin32::~JanelaWin32() {
    agente_.Atualizacao.Eventos.DeixaDeObservar(this);
    modelo_.DeixaDeObservar(this);
    modelo_.ExecutaBancosAtivacao = nullptr;
    agente_.Situacao.AoMudar = nullptr;
    agente_.Situacao.AoNotificar = nullptr;
    agente_.Diario.Aviso = std::move(avisoAnterior_);
    if (hwnd_ != nullptr) {
        // Detached before DestroyWindow, whose messages then go to DefWindowProcW instead of to an
        // object being destroyed.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        if (bandeja_) Shell_NotifyIconW(NIM_DELETE, &icone_);
        DestroyWindow(hwnd_);
    }
    for (HICON i : icones_)
        if (i != nullptr) DestroyIcon(i);
    for (HFONT f : fontes_) DeleteObject(f);
    DeleteObject(faixa_);
}

// Takes the face of the system's message font and changes its size, weight and slant. The handle
// is kept in fontes_ and deleted by the destructor, so callers must not delete it.
HFONT JanelaWin32::NovaFonte(int pontos, bool negrito, bool italico) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    LOGFONTW f = m.lfMessageFont;
    // Points to pixels, negative to mean the height of the characters: 9 points give 12 pixels at
    // 96 DPI and 15 at 120.
    f.lfHeight = -MulDiv(pontos, static_cast<int>(96 * escala_), 72);
    f.lfWidth = 0;
    f.lfWeight = negrito ? FW_BOLD : FW_NORMAL;
    f.lfItalic = italico ? TRUE : FALSE;
    HFONT h = CreateFontIndirectW(&f);
    fontes_.push_back(h);
    return h;
}

// Creates a child from coordinates written for 96 DPI and scaled here, in the normal font unless
// another is given. Each child gets an identifier of its own, but notifications are matched by
// window handle, not by that number.
HWND JanelaWin32::Cria(const wchar_t* classe, const std::wstring& texto, DWORD estilo, int x, int y,
                       int cx, int cy, int pagina, HFONT fonte) {
    HWND h = CreateWindowExW(
        0, classe, texto.c_str(), WS_CHILD | WS_VISIBLE | estilo, Px(x), Px(y), Px(cx), Px(cy),
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(proximoId_++)), Instancia(), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(fonte != nullptr ? fonte : fonte_), FALSE);
    if (pagina != SemPagina) paginas_.emplace_back(h, pagina);
    return h;
}

// A fixed text the model knows nothing about. SS_NOPREFIX shows an "&" as it is instead of
// underlining the next letter.
HWND JanelaWin32::Texto(const char* utf8, int x, int y, int cx, int cy, int pagina, DWORD estilo) {
    return Cria(L"STATIC", Utf8(utf8), SS_NOPREFIX | estilo, x, y, cx, cy, pagina);
}

// Frames are also collected in fundos_, which the constructor sends behind the other children; the
// controls inside a frame are its siblings, not its children, and could be painted over by it.
HWND JanelaWin32::Grupo(const char* utf8, int x, int y, int cx, int cy, int pagina) {
    HWND h = Cria(L"BUTTON", Utf8(utf8), BS_GROUPBOX | WS_CLIPSIBLINGS, x, y, cx, cy, pagina);
    fundos_.push_back(h);
    return h;
}

// Ties a control of the model to its window in both directions. Names have to be unique, since a
// second control with the same name would take the first one's place in vistas_.
void JanelaWin32::Registra(Controle& c, HWND h) {
    Vista v;
    v.H = h;
    v.Tipo = c.Estado().Tipo;
    vistas_[c.Nome()] = v;
    nomes_[h] = c.Nome();
}

HWND JanelaWin32::Rot(Rotulo& r, int x, int y, int cx, int cy, int pagina, HFONT f, DWORD estilo) {
    HWND h = Cria(L"STATIC", L"", SS_NOPREFIX | estilo, x, y, cx, cy, pagina, f);
    Registra(r, h);
    return h;
}

// Whether the field is read-only and how long its text may be are read from the model once, here;
// Aplica does not refresh them. A length of 0 leaves the edit control's own limit. ProcCampo
// receives this object as its data.
HWND JanelaWin32::Campo(CampoTexto& c, int x, int y, int cx, int cy, int pagina) {
    HWND h = Cria(L"EDIT", L"",
                  WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (c.ReadOnly() ? ES_READONLY : 0), x, y,
                  cx, cy, pagina);
    if (c.MaxLength() > 0) SendMessageW(h, EM_LIMITTEXT, static_cast<WPARAM>(c.MaxLength()), 0);
    SetWindowSubclass(h, ProcCampo, 1, reinterpret_cast<DWORD_PTR>(this));
    Registra(c, h);
    return h;
}

// The box changes its own mark when clicked; Trata then reads the new state and gives it to the
// model.
HWND JanelaWin32::Marca(CaixaMarca& c, int x, int y, int cx, int cy, int pagina) {
    HWND h = Cria(L"BUTTON", L"", BS_AUTOCHECKBOX | WS_TABSTOP, x, y, cx, cy, pagina);
    Registra(c, h);
    return h;
}

HWND JanelaWin32::Bot(Botao& b, int x, int y, int cx, int cy, int pagina) {
    HWND h = Cria(L"BUTTON", L"", BS_PUSHBUTTON | WS_TABSTOP, x, y, cx, cy, pagina);
    Registra(b, h);
    return h;
}

HWND JanelaWin32::Luz_(Luz& l, int x, int y, int cx, int cy, int pagina) {
    // SS_OWNERDRAW makes the disc come from WM_DRAWITEM. SS_NOTIFY is needed for the tooltip:
    // without it a static control lets the mouse through to its parent, and the tooltip would not
    // notice it.
    HWND h = Cria(L"STATIC", L"", SS_OWNERDRAW | SS_NOTIFY, x, y, cx, cy, pagina);
    TTTOOLINFOW t{};
    t.cbSize = sizeof t;
    t.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    t.hwnd = hwnd_;
    // The parent window and the control's handle together identify this tooltip; Aplica must use
    // the same pair to change its text.
    t.uId = reinterpret_cast<UINT_PTR>(h);
    t.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(dicas_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&t));
    Registra(l, h);
    return h;
}

HWND JanelaWin32::Bar(Barra& b, int x, int y, int cx, int cy, int pagina) {
    HWND h = Cria(PROGRESS_CLASSW, L"", PBS_SMOOTH, x, y, cx, cy, pagina);
    Registra(b, h);
    return h;
}

// ---- building ----

void JanelaWin32::MontaTitulo() {
    // The strip itself is drawn with the window's background (WM_ERASEBKGND).
    HWND versao = Rot(modelo_.LbVersao, 14, 12, 420, 24, SemPagina, NovaFonte(13, true));
    HWND lirva = Cria(L"STATIC", L"Lirva Sistemas", SS_RIGHT, 450, 14, 176, 20, SemPagina,
                      NovaFonte(9, true, true));
    // These two labels get the strip's colour behind their text in WM_CTLCOLORSTATIC, in place of
    // the window's grey.
    comFaixa_ = {versao, lirva};
}

void JanelaWin32::MontaPrincipal() {
    constexpr int p = Tkvfini::Principal;
    HFONT grande = NovaFonte(22, true), media = NovaFonte(12, true);
    Grupo("Data Atual", Ox, Oy, 295, 96, p);
    Rot(modelo_.LbData, Ox + 8, Oy + 18, 279, 42, p, grande, SS_CENTER);
    Rot(modelo_.LbDiaSem, Ox + 8, Oy + 66, 279, 20, p, nullptr, SS_CENTER);
    Grupo("Hora Atual", Ox + 305, Oy, 295, 96, p);
    Rot(modelo_.LbHora, Ox + 313, Oy + 30, 279, 42, p, grande, SS_CENTER);

    // Last and next run share one layout, a frame with date, time and weekday, shifted sideways by
    // x.
    auto execucao = [&](const char* titulo, int x, Rotulo& d, Rotulo& h, Rotulo& s) {
        Grupo(titulo, x, Oy + 106, 295, 136, p);
        Rot(d, x + 10, Oy + 126, 110, 24, p, media);
        Rot(h, x + 125, Oy + 126, 80, 24, p, media);
        Rot(s, x + 10, Oy + 152, 275, 18, p);
    };
    execucao("Última atualização", Ox, modelo_.LbDataUltAtu, modelo_.LbHoraUltAtu,
             modelo_.LbDiaSemUltAtu);
    // The outcome of the last run, from the run journal.
    Rot(modelo_.LbResultadoUltAtu, Ox + 10, Oy + 172, 275, 64, p, negrito_);
    execucao("Próxima atualização", Ox + 305, modelo_.LbDataProxAtu, modelo_.LbHoraProxAtu,
             modelo_.LbDiaSemProxAtu);
    Rot(modelo_.LbStatus, Ox, Oy + 254, 600, 26, p, media, SS_CENTER);
}

void JanelaWin32::MontaArquivos() {
    constexpr int p = Tkvfini::Arquivos;
    struct Linha {
        const char* rotulo;
        CampoTexto& campo;
    };
    const Linha linhas[] = {{"Grupo", modelo_.EdIdeGru},
                            {"VardelD.FDB", modelo_.EdArqDad},
                            {"VardelP.FDB", modelo_.EdArqPar}};
    int y = Oy + 8;
    for (const auto& l : linhas) {
        Texto(l.rotulo, Ox, y + 4, 90, 20, p);
        Campo(l.campo, Ox + 95, y, 460, 24, p);
        // No action: the paths are typed or come from the group file.
        Cria(L"BUTTON", L"...", BS_PUSHBUTTON, Ox + 560, y, 30, 24, p);
        y += 34;
    }
}

void JanelaWin32::MontaProgramacao() {
    constexpr int p = Tkvfini::Programacao;
    // Seven rows of 32 and 30 for the frame's title and margin make a height of 254.
    Grupo("Transmitir", Ox, Oy, 600, 7 * 32 + 30, p);
    int y = Oy + 22;
    for (auto& dia : modelo_.Dias) {
        Marca(dia->CkDia, Ox + 10, y, 110, 24, p);
        Texto("das", Ox + 125, y + 4, 28, 20, p);
        Campo(dia->EdDas, Ox + 155, y, 56, 24, p);
        Texto("às", Ox + 218, y + 4, 22, 20, p);
        Campo(dia->EdAs, Ox + 242, y, 56, 24, p);
        Texto("hrs a cada ", Ox + 305, y + 4, 70, 20, p);
        Campo(dia->EdCada, Ox + 378, y, 56, 24, p);
        Texto("hrs", Ox + 440, y + 4, 28, 20, p);
        // The button is optional: a day without one simply has no control at this place.
        if (dia->BtDia) Bot(*dia->BtDia, Ox + 475, y, 40, 24, p);
        y += 32;
    }
}

void JanelaWin32::MontaProgresso() {
    constexpr int p = Tkvfini::Progresso;
    Rot(modelo_.LbStatus2, Ox, Oy, 600, 22, p, NovaFonte(11, true), SS_CENTER);
    Texto("Reg", Ox, Oy + 30, 30, 20, p);
    Texto("Alt", Ox + 34, Oy + 30, 24, 20, p);
    Rot(modelo_.LbRegAlt, Ox + 60, Oy + 30, 60, 20, p, negrito_);
    Texto("Inc", Ox + 124, Oy + 30, 24, 20, p);
    Rot(modelo_.LbRegInc, Ox + 150, Oy + 30, 60, 20, p, negrito_);
    Rot(modelo_.LbMensagem, Ox + 215, Oy + 30, 385, 20, p);
    Rot(modelo_.LbIdent1, Ox, Oy + 56, 470, 18, p);
    Rot(modelo_.LbQuant1, Ox + 480, Oy + 56, 120, 18, p, nullptr, SS_RIGHT);
    Rot(modelo_.LbIdent2, Ox, Oy + 76, 470, 18, p);
    Rot(modelo_.LbQuant2, Ox + 480, Oy + 76, 120, 18, p, nullptr, SS_RIGHT);
    Bar(modelo_.BrPerc1, Ox, Oy + 100, 600, 18, p);
    Rot(modelo_.LbNome1, Ox, Oy + 120, 600, 18, p);
    Bar(modelo_.BrPerc2, Ox, Oy + 142, 600, 18, p);
    Rot(modelo_.LbNome2, Ox, Oy + 162, 600, 18, p);
    Bot(modelo_.BtCancelar, Ox + 500, Oy + 186, 100, 26, p);
    Grupo("Status dos Arquivos", Ox, Oy + 216, 600, 92, p);
    int y = Oy + 236;
    for (auto [luz, rotulo] : {std::pair<Luz*, Rotulo*>{&modelo_.StVardelD, &modelo_.LbVardelD},
                               {&modelo_.StVardelP, &modelo_.LbVardelP},
                               {&modelo_.StVardelN, &modelo_.LbVardelN}}) {
        Luz_(*luz, Ox + 12, y, 16, 16, p);
        Rot(*rotulo, Ox + 36, y, 550, 18, p);
        y += 22;
    }
}

void JanelaWin32::MontaHistorico() {
    constexpr int p = PaginaHistorico;
    avisoHistorico_ = Cria(L"STATIC", L"", SS_NOPREFIX, Ox, Oy, 600, 18, p);
    // This line is not a control of the model, so its red is set here and Aplica does not change
    // it. MostraPagina keeps it hidden while it is empty.
    cores_[avisoHistorico_] = RGB(255, 0, 0);
    lista_ = Cria(WC_LISTVIEWW, L"",
                  WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, Ox,
                  Oy + 20, 600, 160, p);
    SendMessageW(lista_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // One width per title of TitulosHistorico, so titles and widths have to change together. They
    // add up to 584 in a list 600 wide, which leaves 16 for the border and the scroll bar.
    const int larguras[] = {142, 62, 124, 64, 34, 34, 62, 62};
    int i = 0;
    for (const std::string& t : TitulosHistorico()) {
        std::wstring w = Largo(t);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        // From the Registros column on the cells are aligned to the right, the ones before it to
        // the left.
        c.fmt =
            static_cast<std::size_t>(i) >= ColunaHistorico::Registros ? LVCFMT_RIGHT : LVCFMT_LEFT;
        c.cx = Px(larguras[i]);
        c.pszText = w.data();
        SendMessageW(lista_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&c));
        ++i;
    }
    detalhes_ =
        Cria(L"EDIT", L"",
             WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, Ox,
             Oy + 186, 600, 140, p);
}

void JanelaWin32::MontaRodape() {
    Bot(modelo_.BtAtualizar, 10, 426, 110, 28, SemPagina);
    Bot(modelo_.BtSalvar, 245, 426, 150, 28, SemPagina);
    Bot(modelo_.BtSaida, 520, 426, 110, 28, SemPagina);
}

// ---- model -> controls ----

void JanelaWin32::ControleAlterado(const EstadoControle& estado) {
    // On the window's thread the given state is current and is applied before returning. From
    // another thread just the name is kept: a hundred changes of one bar before the window gets to
    // them leave one name in the set and one posted function.
    if (fila_.NaThread()) {
        Aplica(estado);
        return;
    }
    // Applied later: read the control again then, so an older copy never overwrites a newer
    // one; a bar moving a row at a time waits once.
    std::lock_guard<std::mutex> l(pendentesMutex_);
    pendentes_.insert(estado.Nome);
    if (pendentesAgendados_) return;
    pendentesAgendados_ = true;
    fila_.Posta([this] {
        std::set<std::string> nomes;
        {
            std::lock_guard<std::mutex> t(pendentesMutex_);
            // The set is taken and the flag lowered under the same lock. A change that comes later
            // goes into the new set and posts again, so none falls between the two. The controls
            // are updated outside the lock, which keeps the run's thread from waiting on the
            // drawing.
            nomes.swap(pendentes_);
            pendentesAgendados_ = false;
        }
        for (const auto& n : nomes)
            if (const Controle* c = modelo_.Procura(n)) Aplica(c->Estado());
    });
}

// Writes one control's state into its window; it must run on the window's thread. A control of the
// model that has no window here is ignored.
void JanelaWin32::Aplica(const EstadoControle& e) {
    auto it = vistas_.find(e.Nome);
    if (it == vistas_.end()) return;
    HWND h = it->second.H;
    aplicando_ = true;
    EnableWindow(h, e.Enabled);
    const std::wstring texto = ComCrLf(Largo(e.Texto));
    switch (e.Tipo) {
        case TipoControle::Rotulo:
            MudaTexto(h, texto);
            // Repaints on a real change of colour. A label seen for the first time gets a black
            // entry from the lookup itself, so a black label needs no extra repaint.
            if (cores_[h] != Rgb(e.Color)) {
                cores_[h] = Rgb(e.Color);
                InvalidateRect(h, nullptr, TRUE);
            }
            break;
        case TipoControle::Campo:
            MudaTexto(h, texto);
            break;
        case TipoControle::Marca:
            MudaTexto(h, texto);
            SendMessageW(h, BM_SETCHECK, e.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case TipoControle::Luz: {
            cores_[h] = Rgb(e.Color);
            InvalidateRect(h, nullptr, TRUE);
            std::wstring dica = Largo(e.Dica);
            TTTOOLINFOW t{};
            t.cbSize = sizeof t;
            t.hwnd = hwnd_;
            // The same pair of windows that Luz_ registered, so the tooltip is found again.
            t.uId = reinterpret_cast<UINT_PTR>(h);
            t.lpszText = dica.data();
            SendMessageW(dicas_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&t));
            break;
        }
        case TipoControle::Barra:
            // The range goes first: a position beyond the old range would be cut to it. A negative
            // maximum counts as 0.
            SendMessageW(h, PBM_SETRANGE32, 0, std::max(e.Max, 0));
            SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(e.Position), 0);
            break;
        case TipoControle::Botao:
            MudaTexto(h, texto);
            break;
    }
    aplicando_ = false;
}

// The argument is not used: the model is asked again when the work runs on the window's thread, so
// of two quick changes the later one is what stays.
void JanelaWin32::CaptionAlterado(const std::string&) {
    fila_.NaJanela([this] { SetWindowTextW(hwnd_, Largo(modelo_.Caption()).c_str()); });
}

void JanelaWin32::PaginaAlterada(int) {
    fila_.NaJanela([this] { MostraPagina(modelo_.Pagina()); });
}

void JanelaWin32::Repintar() {
    // What is waiting to be painted, now (the controls repaint themselves when they change).
    fila_.NaJanela(
        [this] { RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); });
}

// Looks at the model's state when the work runs, not at the argument. Closed ends the window for
// good, visible brings it back if it isn't on screen, and otherwise it is put away with the
// activation pending for the next time.
void JanelaWin32::VisibilidadeAlterada(bool) {
    fila_.NaJanela([this] {
        if (fechando_) return;
        if (modelo_.Fechado()) {
            Fecha();
        } else if (modelo_.Visivel()) {
            if (!Visivel()) MostraDaBandeja();
        } else {
            ativacaoPendente_ = true;
            // Hiding would leave no way back without the icon: minimised instead.
            ShowWindow(hwnd_, bandeja_ ? SW_HIDE : SW_MINIMIZE);
        }
    });
}

// Queued even when called on the window's thread, so the list is rebuilt after the caller has
// finished.
void JanelaWin32::FimAtualizacao(const ExecucaoRegistrada&) {
    // The journal holds the run now.
    fila_.Posta([this] { RecarregaHistorico(); });
}

void JanelaWin32::MostraPagina(int pagina) {
    // TCM_SETCURSEL does not send TCN_SELCHANGE, so moving the tab from here does not lead back
    // into this method.
    if (SendMessageW(tab_, TCM_GETCURSEL, 0, 0) != pagina)
        SendMessageW(tab_, TCM_SETCURSEL, static_cast<WPARAM>(pagina), 0);
    // Read before the loop below hides windows, as one of them may be holding the focus.
    HWND foco = GetFocus();
    for (auto [h, p] : paginas_) {
        // The notice of the history page is shown when it has a text; empty, it would be a blank
        // line above the list.
        const bool mostra = p == pagina && (h != avisoHistorico_ || GetWindowTextLengthW(h) > 0);
        ShowWindow(h, mostra ? SW_SHOWNA : SW_HIDE);
    }
    // The focus goes to the first control of the page shown, as in a tabbed dialog, unless it
    // is on the page already.
    const bool naPagina = std::any_of(paginas_.begin(), paginas_.end(), [&](const auto& c) {
        return c.first == foco && c.second == pagina;
    });
    // (Only in the active window: setting the focus in another would activate it.)
    if (!naPagina && GetActiveWindow() == hwnd_) {
        HWND primeiro = nullptr;
        for (auto [h, p] : paginas_)
            if (p == pagina && (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(h)) {
                primeiro = h;
                break;
            }
        // "Principal" has nothing that takes the focus. There the focus stays where it was, for
        // example on a footer button, and goes to the tabs if its old place has been hidden.
        if (primeiro != nullptr)
            SetFocus(primeiro);
        else if (foco == nullptr || !IsWindowVisible(foco))
            SetFocus(tab_);
    }
    if (pagina == PaginaHistorico) RecarregaHistorico();
}

// ---- showing, hiding, activation ----

void JanelaWin32::Abre() {
    // The icon comes first because VisibilidadeAlterada hides the window entirely if the icon
    // exists and minimises it if not.
    AdicionaBandeja();
    modelo_.SetVisivel(true);
    // Called before ShowWindow, since showing the window brings WM_ACTIVATE, which Trata answers
    // with the activation sequence.
    modelo_.FormShow();
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    SetForegroundWindow(hwnd_);
    // Where no activation message came (the window was not made the active one).
    Ativa();
}

// Runs the activation sequence once per showing, however many callers ask. The flag is cleared
// before FormActivate because that may show a message, whose closing activates the window again.
void JanelaWin32::Ativa() {
    if (fechando_ || !ativacaoPendente_) return;
    ativacaoPendente_ = false;
    modelo_.FormActivate();
}

// Brings the window back from hidden or minimised. Ativa at the end serves the case where no
// activation message arrived; if one did, the flag is already cleared and the call does nothing.
void JanelaWin32::MostraDaBandeja() {
    ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd_);
    Reapareceu();
    Ativa();
}

// Tells the model that the window is on screen again. Both WM_SIZE and MostraDaBandeja call it for
// the same return, and the test lets FormShow run for the first of them alone.
void JanelaWin32::Reapareceu() {
    if (modelo_.Visivel()) return;
    modelo_.SetVisivel(true);
    modelo_.FormShow();
}

void JanelaWin32::DialogoFechado() {
    // With the window hidden or minimised nothing is activated, and a pending activation keeps
    // waiting for the window to return.
    if (fechando_ || !Visivel()) return;
    // Here, before the caller of the dialog goes on: "Sim" on the confirmation must have
    // reverted unsaved edits before the run starts. A message of the activation itself does
    // nothing (the sequence is still running).
    ativacaoPendente_ = false;
    modelo_.FormActivate();
}

// The final end of the window. It is hidden and the message loop told to stop, but the handle
// stays valid until the destructor, so work that concludes later can still use the controls.
void JanelaWin32::Fecha() {
    if (fechando_) return;
    fechando_ = true;
    KillTimer(hwnd_, IdTimer1);
    if (bandeja_) Shell_NotifyIconW(NIM_DELETE, &icone_);
    // Stops later updates and balloons, and spares the destructor from removing the icon a second
    // time.
    bandeja_ = false;
    ShowWindow(hwnd_, SW_HIDE);
    PostQuitMessage(0);
}

bool JanelaWin32::Tecla(const MSG& m) {
    // Keys typed in a dialog belong to another window and are left to it. A true result makes the
    // message loop drop the key.
    if (m.message != WM_KEYDOWN || (m.hwnd != hwnd_ && !IsChild(hwnd_, m.hwnd))) return false;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (m.wParam == VK_TAB && ctrl && GetKeyState(VK_MENU) >= 0) {
        // Ctrl+Tab and Ctrl+Shift+Tab go through the pages, as in a tabbed dialog.
        const int n = static_cast<int>(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0));
        // With five pages, forward from the last is (4 + 1) % 5 = 0 and back from the first is (0
        // + 4) % 5 = 4; adding n - 1 instead of subtracting 1 keeps the remainder from being
        // negative.
        modelo_.SetPagina((modelo_.Pagina() + (shift ? n - 1 : 1)) % n);
        return true;
    }
    // Combined with Ctrl, Shift or Alt the key goes on to the dialog manager; that is how
    // Shift+Tab still moves backwards.
    if (ctrl || shift || GetKeyState(VK_MENU) < 0) return false;
    if (m.wParam == VK_RETURN) {
        // Enter moves on like Tab and never presses a button.
        if (HWND proximo = GetNextDlgTabItem(hwnd_, GetFocus(), FALSE)) SetFocus(proximo);
        return true;
    }
    if (m.wParam == VK_ESCAPE) {
        // The model names the button Esc stands for at the moment. It is pressed if its window is
        // enabled; the key is taken in any case.
        const std::string nome = modelo_.BotaoCancelamento();
        if (auto it = vistas_.find(nome); it != vistas_.end() && IsWindowEnabled(it->second.H))
            modelo_.Clica(nome);
        return true;
    }
    return false;
}

// Sees the messages of each text field before the edit control does. Returning 0 swallows a
// character; all else ends in DefSubclassProc, so the field behaves normally.
LRESULT CALLBACK JanelaWin32::ProcCampo(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR,
                                        DWORD_PTR dados) {
    auto* j = reinterpret_cast<JanelaWin32*>(dados);
    if (m == WM_CHAR) {
        // Enter and Esc are the window's (no beep from the field).
        if (w == L'\r' || w == 27) return 0;
        // The key filter of a field sees each typed character: backspace, which erases, is
        // judged like one; the control keys are navigation, never typed.
        const wchar_t c = static_cast<wchar_t>(w);
        // Ctrl+C, for example, arrives as character 3 and is not put to the filter, so the edit
        // control's own shortcuts keep working.
        const bool digitado = c == L'\b' || (c >= 0x20 && c != 0x7F);
        if (digitado && j->modelo_.Passos.TeclaCampo) {
            // The filter judges one Windows-1252 byte, as the model's texts are made of them. If
            // no filter is set, each character is accepted.
            const std::string caractere = Estreito(std::wstring(1, c));
            if (caractere.size() == 1 && !j->modelo_.Passos.TeclaCampo(j->nomes_[h], caractere[0]))
                return 0;
        }
    } else if (m == WM_KILLFOCUS) {
        // Leaving a field is moving to another control of the window; the window losing the
        // focus (to a dialog or another program) is not.
        HWND destino = reinterpret_cast<HWND>(w);
        // Posted, not handled here: the answer may be to put the focus back in the field, which
        // must wait until the current change of focus is over.
        if (destino != nullptr && IsChild(j->hwnd_, destino))
            PostMessageW(j->hwnd_, WM_KV_SAIDA_CAMPO, reinterpret_cast<WPARAM>(h), 0);
    }
    return DefSubclassProc(h, m, w, l);
}

// ---- the "Histórico" page ----

void JanelaWin32::RecarregaHistorico() {
    // Keep the selected run selected.
    std::string selecionada;
    // The selection is remembered by the run's Id rather than by its row, because rows shift when
    // the history grows.
    const auto atual =
        SendMessageW(lista_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (atual >= 0 && static_cast<std::size_t>(atual) < execucoes_.size())
        selecionada = execucoes_[static_cast<std::size_t>(atual)].Id;
    auto lidas = LeHistorico(modelo_.PastaPrograma, 500);
    // Reversed, so the last entry read becomes row 0. From here on row and index agree again.
    execucoes_.assign(lidas.rbegin(), lidas.rend());
    // Drawing is held back during the rebuild, so the list does not flicker row by row.
    SendMessageW(lista_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(lista_, LVM_DELETEALLITEMS, 0, 0);
    int linha = 0;
    for (const auto& e : execucoes_) {
        const auto colunas = ColunasListaHistorico(e);
        for (std::size_t c = 0; c < colunas.size(); ++c) {
            std::wstring t = Largo(colunas[c]);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = linha;
            item.iSubItem = static_cast<int>(c);
            item.pszText = t.data();
            // The first column inserts the row and the others fill in its cells, so column 0 has
            // to come first.
            SendMessageW(lista_, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW,
                         static_cast<WPARAM>(linha), reinterpret_cast<LPARAM>(&item));
        }
        if (e.Id == selecionada) {
            LVITEMW item{};
            item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(lista_, LVM_SETITEMSTATE, static_cast<WPARAM>(linha),
                         reinterpret_cast<LPARAM>(&item));
        }
        ++linha;
    }
    SendMessageW(lista_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(lista_, nullptr, TRUE);
    // Called outright, so that the details also fall back to the hint when the run selected before
    // is no longer in the list.
    MostraDetalhes();
}

// No selection gives -1 and shows the hint. The upper bound matters as well: during
// RecarregaHistorico the list may notify a change while its rows and execucoes_ don't match yet.
void JanelaWin32::MostraDetalhes() {
    const auto i = SendMessageW(lista_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (i < 0 || static_cast<std::size_t>(i) >= execucoes_.size()) {
        SetWindowTextW(detalhes_,
                       Utf8("Selecione uma atualização para ver as suas falhas.").c_str());
        return;
    }
    SetWindowTextW(
        detalhes_,
        ComCrLf(Largo(DetalhesExecucao(execucoes_[static_cast<std::size_t>(i)]))).c_str());
}

// The text is converted and copied before being handed over. MostraPagina is called after setting
// it because the visibility of this line depends on its being non-empty.
void JanelaWin32::AvisoDoDiario(const std::string& texto) {
    fila_.NaJanela([this, t = Largo(texto)] {
        SetWindowTextW(avisoHistorico_, t.c_str());
        MostraPagina(modelo_.Pagina());
        Notifica(L"KvNETw8", t, NIIF_WARNING);
    });
}

// ---- the notification-area icon ----

void JanelaWin32::AdicionaBandeja() {
    const int n = GetSystemMetrics(SM_CXSMICON);
    // The state's value is the index into the array. Icons already drawn are kept, since this also
    // runs again when the taskbar is recreated.
    for (std::size_t i = 0; i < icones_.size(); ++i)
        if (icones_[i] == nullptr) icones_[i] = DesenhaIcone(static_cast<EstadoIcone>(i), n);
    // Explorer broadcasts this message when it has created its taskbar anew; its number is given
    // out by Windows at run time.
    barraCriada_ = RegisterWindowMessageW(L"TaskbarCreated");
    icone_ = {};
    icone_.cbSize = sizeof icone_;
    icone_.hWnd = hwnd_;
    icone_.uID = 1;
    icone_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    icone_.uCallbackMessage = WM_KV_BANDEJA;
    icone_.hIcon = icones_[static_cast<std::size_t>(agente_.Situacao.Estado())];
    Copia(icone_.szTip, Largo(agente_.Situacao.Dica()));
    // If the icon could not be added, the window is minimised instead of hidden later on, so it
    // can still be reached.
    bandeja_ = Shell_NotifyIconW(NIM_ADD, &icone_) != FALSE;
}

void JanelaWin32::AplicaBandeja() {
    if (!bandeja_) return;
    // Just the picture and the tip are marked as changed. Left with NIF_INFO from the last
    // balloon, the structure would touch the balloon again.
    icone_.uFlags = NIF_ICON | NIF_TIP;
    icone_.hIcon = icones_[static_cast<std::size_t>(agente_.Situacao.Estado())];
    Copia(icone_.szTip, Largo(agente_.Situacao.Dica()));
    Shell_NotifyIconW(NIM_MODIFY, &icone_);
}

// Shows a balloon from the icon; without the icon the notice is dropped. Long texts are cut by
// Copia to 63 characters for the title and 255 for the text.
void JanelaWin32::Notifica(const std::wstring& titulo, const std::wstring& texto, DWORD tipo) {
    if (!bandeja_) return;
    icone_.uFlags = NIF_INFO;
    Copia(icone_.szInfoTitle, titulo);
    Copia(icone_.szInfo, texto);
    icone_.dwInfoFlags = tipo;
    icone_.uTimeout = 20000;
    Shell_NotifyIconW(NIM_MODIFY, &icone_);
    icone_.szInfo[0] = L'\0';
}

void JanelaWin32::MenuBandeja() {
    HMENU menu = CreatePopupMenu();
    // "Atualizar" follows the button, with the same confirmation.
    AppendMenuW(menu, MF_STRING | (modelo_.BtAtualizar.Enabled() ? 0 : MF_GRAYED), IdAtualizar,
                L"Atualizar");
    AppendMenuW(menu, MF_STRING, IdMostrar, L"Mostrar");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IdSair, L"Sair");
    POINT p;
    GetCursorPos(&p);
    // The window must be in the foreground for the menu to close when the user clicks elsewhere.
    SetForegroundWindow(hwnd_);
    // TPM_RETURNCMD hands back the chosen identifier instead of sending WM_COMMAND; a menu closed
    // without a choice gives 0, which matches none of the tests below.
    const int escolha = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, p.x,
                                       p.y, 0, hwnd_, nullptr);
    // An empty message after the menu makes the window switch tasks properly, the usual companion
    // of the SetForegroundWindow call above.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (escolha == IdAtualizar) modelo_.Clica("BtAtualizar");
    if (escolha == IdMostrar) MostraDaBandeja();
    // The same way out as the title bar, so a run in progress is treated alike.
    if (escolha == IdSair) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

// ---- window messages ----

LRESULT CALLBACK JanelaWin32::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // The first message to bring the object, passed as the last argument of CreateWindowExW. hwnd_
    // is set here because Trata already uses it for the rest of the creation messages, before that
    // call returns. Messages before this one go to DefWindowProcW.
    if (m == WM_NCCREATE) {
        auto* j = static_cast<JanelaWin32*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        j->hwnd_ = h;
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(j));
    }
    auto* j = reinterpret_cast<JanelaWin32*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (j == nullptr) return DefWindowProcW(h, m, w, l);
    return j->Trata(m, w, l);
}

// Handles the window's messages on its own thread. A case that returns has dealt with the message;
// one that breaks leaves it to DefWindowProcW afterwards.
LRESULT JanelaWin32::Trata(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_COMMAND: {
            HWND controle = reinterpret_cast<HWND>(l);
            // Without a control the command comes from the menu.
            if (controle == nullptr) {
                if (LOWORD(w) == IdMinimizar) modelo_.Minimizar1Click();
                return 0;
            }
            auto it = nomes_.find(controle);
            // Passes by windows that are not controls of the model, such as the "..." buttons, and
            // the echo of what Aplica is writing at this moment.
            if (it == nomes_.end() || aplicando_) return 0;
            Controle* c = modelo_.Procura(it->second);
            if (c == nullptr) return 0;
            const auto tipo = vistas_[it->second].Tipo;
            if (tipo == TipoControle::Botao && HIWORD(w) == BN_CLICKED) {
                modelo_.Clica(it->second);
            } else if (tipo == TipoControle::Marca && HIWORD(w) == BN_CLICKED) {
                static_cast<CaixaMarca*>(c)->SetChecked(SendMessageW(controle, BM_GETCHECK, 0, 0) ==
                                                        BST_CHECKED);
            } else if (tipo == TipoControle::Campo && HIWORD(w) == EN_CHANGE) {
                // If the model reports this change back, MudaTexto finds the same text in the
                // field and leaves the cursor alone.
                static_cast<CampoTexto*>(c)->SetText(Estreito(TextoDe(controle)));
            }
            return 0;
        }
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMHDR*>(l);
            if (n->hwndFrom == tab_ && n->code == TCN_SELCHANGE) {
                const int i = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
                // The tab has already moved when this arrives, by click or by arrow key. The model
                // is told if it has another page, and the controls are then switched.
                if (modelo_.Pagina() != i) modelo_.SetPagina(i);
                MostraPagina(i);
            } else if (n->hwndFrom == lista_ && n->code == LVN_ITEMCHANGED) {
                MostraDetalhes();
            } else if (n->hwndFrom == lista_ && n->code == NM_CUSTOMDRAW) {
                // The outcome in the colour of the status line.
                auto* d = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
                // Custom drawing goes down in steps: the list asks about itself, then about each
                // row, then about each cell, and every further step comes only if the answer
                // before it asked for one.
                if (d->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
                if (d->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
                if (d->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
                    const auto i = static_cast<std::size_t>(d->nmcd.dwItemSpec);
                    // The colour is set for the other cells too, since one given to a cell would
                    // otherwise carry over to the next in the row.
                    d->clrText =
                        static_cast<std::size_t>(d->iSubItem) == ColunaHistorico::Resultado &&
                                i < execucoes_.size()
                            ? Rgb(CorExecucao(execucoes_[i]))
                            : GetSysColor(COLOR_WINDOWTEXT);
                    return CDRF_NEWFONT;
                }
                return CDRF_DODEFAULT;
            }
            return 0;
        }
        // Labels and read-only or disabled fields ask for their colours here. The returned brush
        // has to outlive the message: one belongs to this object, the other to the system.
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(w);
            HWND controle = reinterpret_cast<HWND>(l);
            auto c = cores_.find(controle);
            SetTextColor(dc, c != cores_.end() ? c->second : GetSysColor(COLOR_WINDOWTEXT));
            if (comFaixa_.count(controle) > 0) {
                // The same colour as faixa_ in the constructor. The two must be changed together,
                // or the text would stand in a box of another shade.
                SetBkColor(dc, RGB(230, 236, 245));
                return reinterpret_cast<LRESULT>(faixa_);
            }
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DRAWITEM: {
            // A light: a coloured disc.
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
            // The colour was left in cores_ by Aplica, which also asks for the repaint.
            HBRUSH b = CreateSolidBrush(cores_[d->hwndItem]);
            HGDIOBJ antigo = SelectObject(d->hDC, b);
            HGDIOBJ caneta = SelectObject(d->hDC, GetStockObject(BLACK_PEN));
            Ellipse(d->hDC, d->rcItem.left + 1, d->rcItem.top + 1, d->rcItem.right - 1,
                    d->rcItem.bottom - 1);
            SelectObject(d->hDC, caneta);
            SelectObject(d->hDC, antigo);
            DeleteObject(b);
            return TRUE;
        }
        case WM_ERASEBKGND: {
            // The default erasing paints the grey first; the strip and the frame are drawn over
            // it.
            LRESULT r = DefWindowProcW(hwnd_, m, w, l);
            HDC dc = reinterpret_cast<HDC>(w);
            // The title strip behind its labels, the frame of the pages under the tabs.
            RECT faixa{Px(6), Px(4), Px(634), Px(42)};
            FillRect(dc, &faixa, faixa_);
            DrawEdge(dc, &faixa, EDGE_ETCHED, BF_RECT);
            RECT paginas{Px(6), Px(68), Px(634), Px(418)};
            // The frame has no top edge, because the row of tabs closes it there.
            DrawEdge(dc, &paginas, EDGE_RAISED, BF_LEFT | BF_RIGHT | BF_BOTTOM);
            return r;
        }
        case WM_KV_SAIDA_CAMPO: {
            HWND campo = reinterpret_cast<HWND>(w);
            auto it = nomes_.find(campo);
            if (it == nomes_.end() || !modelo_.Passos.SaidaCampo) return 0;
            // False means the model refuses to let the field go. The focus returns only while the
            // field can be seen; after a change of page it may be hidden.
            if (!modelo_.Passos.SaidaCampo(it->second) && IsWindowVisible(campo)) SetFocus(campo);
            return 0;
        }
        case WM_KV_MOSTRA:
            MostraDaBandeja();
            return 0;
        case WM_KV_BANDEJA:
            switch (LOWORD(l)) {
                case WM_LBUTTONUP:
                case WM_LBUTTONDBLCLK:
                    MostraDaBandeja();
                    break;
                case WM_RBUTTONUP:
                case WM_CONTEXTMENU:
                    MenuBandeja();
                    break;
                default:
                    break;
            }
            return 0;
        case WM_TIMER:
            if (w == IdTimer1) modelo_.Timer1Timer();
            return 0;
        case WM_ACTIVATE:
            // Only the first show and a show after the window was hidden or minimised activate
            // it here: coming back from another program is no activation.
            if (LOWORD(w) != WA_INACTIVE && HIWORD(w) == 0) Ativa();
            break;
        case WM_SIZE:
            if (w == SIZE_MINIMIZED) {
                // The next activation counts as a new showing and runs the sequence again.
                ativacaoPendente_ = true;
            } else if (w == SIZE_RESTORED && IsWindowVisible(hwnd_)) {
                Reapareceu();
            }
            break;
        case WM_CLOSE:
            // WM_CLOSE is not passed on, since the default would destroy the window. If the model
            // does not close at once, the window stays, and the later closing arrives through
            // VisibilidadeAlterada. Fecha ignores a second call when both ways lead to it.
            if (!modelo_.Fechado()) modelo_.BtSaidaClick();
            // During a run it stops after the row in hand and concludes; the model then closes
            // the window for good.
            if (modelo_.Fechado()) Fecha();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The session ends (logout): leave as through the title bar, a run concluding
            // first.
            if (w) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            return 0;
        default:
            // Compared here because a number given out at run time cannot be a case label; it is 0
            // until the icon has been added once.
            if (m == barraCriada_ && barraCriada_ != 0) {
                // Explorer started again: the icon is added again.
                if (bandeja_) AdicionaBandeja();
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd_, m, w, l);
}

void ApresentadorWin32::Apresenta(TipoDialogo tipo, const std::string& texto,
                                  std::string& resposta) {
    // Chooses where the message is shown: on the console when the program is ending, directly when
    // already on the window's thread, and otherwise by handing it over and waiting.
    if (encerrando_) {
        console_.Apresenta(tipo, texto, resposta);
        return;
    }
    if (fila_.NaThread()) {
        ApresentaAqui(tipo, texto, resposta);
        return;
    }
    // The run's thread waits for the answer given on the window's.
    std::promise<std::string> resultado;
    auto futuro = resultado.get_future();
    // The promise is captured by reference: it lives on the waiting thread's stack, and that
    // thread does not go on before set_value. The default travels as a copy and stands if the
    // dialog is closed without an answer.
    fila_.Posta([this, tipo, texto, padrao = resposta, &resultado] {
        std::string r = padrao;
        ApresentaAqui(tipo, texto, r);
        resultado.set_value(r);
    });
    // Blocks until the window's thread has run the posted work, so that thread must keep
    // dispatching messages as long as a run can still ask something.
    resposta = futuro.get();
}

void ApresentadorWin32::ApresentaAqui(TipoDialogo tipo, const std::string& texto,
                                      std::string& resposta) {
    // Tested again here, because the program may have begun to end between the posting and this
    // moment.
    if (encerrando_ || janela_ == nullptr) {
        console_.Apresenta(tipo, texto, resposta);
        return;
    }
    // A hidden or minimised window is not used as owner, as the dialog would be hidden along with
    // it; without an owner it is topmost instead.
    resposta = MostraDialogo(janela_->Visivel() ? janela_->Hwnd() : nullptr, tipo, texto, resposta,
                             janela_->Fonte(), janela_->Negrito(), janela_->Escala());
    // Runs the activation before the answer gets back to whoever asked.
    janela_->DialogoFechado();
}

// A window of this program already open on the same folder is shown instead of a second one.
struct Procura {
    std::wstring pasta;
    HWND achada = nullptr;
};

BOOL CALLBACK ProcuraJanela(HWND h, LPARAM l) {
    auto* p = reinterpret_cast<Procura*>(l);
    wchar_t classe[64];
    if (GetClassNameW(h, classe, 64) == 0 || std::wstring(classe) != ClasseJanela) return TRUE;
    auto* pasta = static_cast<const wchar_t*>(GetPropW(h, L"KvNETw8Pasta"));
    if (pasta == nullptr || lstrcmpiW(pasta, p->pasta.c_str()) != 0) return TRUE;
    p->achada = h;
    return FALSE;
}

}  // namespace

// Builds the objects, runs the message loop and takes everything down in reverse order. Returns 0
// when a window was found and told to show itself, otherwise the code of WM_QUIT, or 1 if reading
// messages failed.
int ExecutaJanelaWin32(const std::string& pasta, const std::string& modo) {
    INITCOMMONCONTROLSEX ic{sizeof ic, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                                           ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&ic);

    // CP_ACP is not the number 1252, so Largo converts the path without replacing any character by
    // a visible one.
    const std::wstring pastaLarga = Largo(pasta, CP_ACP);
    Procura procura{pastaLarga, nullptr};
    EnumWindows(ProcuraJanela, reinterpret_cast<LPARAM>(&procura));
    if (procura.achada != nullptr) {
        DWORD processo = 0;
        GetWindowThreadProcessId(procura.achada, &processo);
        // A process may not bring itself to the front at will; this one passes that right on
        // before posting the message.
        AllowSetForegroundWindow(processo);
        PostMessageW(procura.achada, WM_KV_MOSTRA, 0, 0);
        return 0;
    }

    // The order matters: presenter, window and executors all keep a reference to the queue, so it
    // is built first and destroyed last. The agent is outside the inner block and outlives the
    // window and the executor.
    Fila fila;
    RelogioSistema relogio;
    ApresentadorWin32 apresentador(fila);
    Mensagens mensagens(apresentador);
    Agente agente(relogio, mensagens, pasta, modo);
    int codigo = 0;
    {
        JanelaWin32 janela(agente, fila);
        SetPropW(janela.Hwnd(), L"KvNETw8Pasta", const_cast<wchar_t*>(pastaLarga.c_str()));
        apresentador.DefineJanela(&janela);
        // The run works on its own thread; the window stays live and "Cancelar" reaches it.
        // Made after the window, so it goes first: the window outlives every run.
        ExecutorWin32 executor(fila);
        agente.Atualizacao.Executa = [&executor](std::function<void()> trabalho,
                                                 std::function<void()> conclusao) {
            executor.Executa(std::move(trabalho), std::move(conclusao));
        };
        // A stop request closes the window, as the title bar would.
        const HWND hwnd = janela.Hwnd();
        // The callback holds just the handle and posts, so whatever thread it is called on, the
        // request is carried out by Trata on the window's thread.
        PedidoParada parada([hwnd] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
        janela.Abre();

        MSG m;
        BOOL r;
        while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
            // Tecla comes before the dialog manager, which would otherwise use Enter and Esc for
            // itself.
            if (janela.Tecla(m)) continue;
            if (IsDialogMessageW(janela.Hwnd(), &m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        codigo = r == 0 ? static_cast<int>(m.wParam) : 1;
        // The loop ended another way (the session) while a run goes on: the run stops after
        // the row in hand and concludes (connections closed, ULT saved) before anything it
        // uses goes.
        if (executor.Ocupado()) {
            // Dialogs are closed before the stop is asked for, because the run may be waiting for
            // the answer to one and could not stop until it had it.
            apresentador.Encerra();
            agente.Atualizacao.PedeParada();
            // The conclusion of the run arrives as posted work, so messages have to be dispatched
            // until it has been carried out; that is when Ocupado becomes false.
            while (executor.Ocupado() && GetMessageW(&m, nullptr, 0, 0) > 0) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
        apresentador.Encerra();
        // The function refers to the executor, a local of this block, while the agent lives on
        // after it.
        agente.Atualizacao.Executa = nullptr;
        RemovePropW(janela.Hwnd(), L"KvNETw8Pasta");
        // The window is about to be destroyed; a message raised after this goes to the console.
        apresentador.DefineJanela(nullptr);
    }
    return codigo;
}

}  // namespace kv
