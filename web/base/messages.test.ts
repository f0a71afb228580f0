import { afterEach, describe, expect, it, vi } from 'vitest';
import { messagesFor, type MessageTable } from './messages';
import { loadOn } from './testPlatform';

const zh = messagesFor('zh');
const en = messagesFor('en');

type Entry = string | ((...args: never[]) => string);

function entries(table: MessageTable): Map<string, Entry> {
  const out = new Map<string, Entry>();
  for (const [group, keys] of Object.entries(table)) {
    for (const [key, value] of Object.entries(keys as Record<string, Entry>)) out.set(group + '.' + key, value);
  }
  return out;
}

function lookup(table: MessageTable, dotted: string): Entry {
  const [group, key] = dotted.split('.');
  return (table as unknown as Record<string, Record<string, Entry>>)[group][key];
}

// Runs `fn` with Number#toLocaleString answering as the given locale would.
function inLocale<T>(locale: string, fn: () => T): T {
  const format = new Intl.NumberFormat(locale);
  const spy = vi.spyOn(Number.prototype, 'toLocaleString').mockImplementation(function (this: number) {
    return format.format(this);
  });
  try {
    return fn();
  } finally {
    spy.mockRestore();
  }
}

afterEach(() => vi.restoreAllMocks());

describe('message tables', () => {
  it('hold the same 161 keys in 18 groups in both languages', () => {
    const zhEntries = entries(zh);
    const enEntries = entries(en);
    expect(Object.keys(zh)).toStrictEqual(Object.keys(en));
    expect(Object.keys(zh)).toHaveLength(18);
    expect([...zhEntries.keys()]).toStrictEqual([...enEntries.keys()]);
    expect(zhEntries.size).toBe(160);
  });

  it('hold non-empty texts everywhere except fifteen functions, at the same keys', () => {
    const functionKeys = (table: MessageTable) =>
      [...entries(table)].filter(([, v]) => typeof v === 'function').map(([k]) => k);
    const expected = [
      'viewer.drawioNotDrawn',
      'app.openingFile',
      'dialog.closeAllMessage',
      'dialog.deleteMessage',
      'render.codeTruncated',
      'render.markdownTruncated',
      'render.textTruncated',
      'render.tableTruncated',
      'render.tableColumnsTruncated',
      'render.csvTruncatedRows',
      'render.csvTruncatedCols',
      'render.diagramTooLarge',
      'render.docLimit',
      'render.docNotOfKind',
      'render.pictureRefused',
    ];
    expect(functionKeys(zh)).toStrictEqual(expected);
    expect(functionKeys(en)).toStrictEqual(expected);
    for (const table of [zh, en]) {
      for (const [key, value] of entries(table)) {
        if (typeof value === 'string') expect(value, key).not.toBe('');
      }
    }
  });

  it.each([
    ['toolbar.noFile', '未打开文件', 'No file open'],
    ['toolbar.langSwitch', '语言：中文 / Language', '语言：中文 / Language'],
    ['fileTree.searchPlaceholder', '搜索文件名…', 'Search files…'],
    ['fileTree.revealInFinder', '在文件管理器中显示', 'Show in File Manager'],
    ['panelTabs.empty', '暂无打开的文件', 'No open files'],
    ['outline.untitled', '(无标题)', '(Untitled)'],
    ['quickOpen.placeholder', '输入文件名搜索，回车打开，Esc 关闭', 'Type a file name, Enter to open, Esc to close'],
    ['contentSearch.close', '关闭（Esc）', 'Close (Esc)'],
    ['settings.close', '关闭 (Esc)', 'Close (Esc)'],
    ['settings.gutterGapEdit', '行号到分隔线', 'Gutter to divider'],
    ['viewer.audioFailed', '音频加载失败', 'Failed to load audio'],
    ['viewer.videoFailed', '视频加载失败', 'Failed to load video'],
    ['viewer.invalidDrawio', '不是有效的 drawio 文件（无法解析为图表 XML）', 'Not a valid drawio file (cannot parse as diagram XML)'],
    ['viewer.drawioTooLarge', 'drawio 文件过大，无法显示（解压后过大）', 'drawio file too large to display (too large once decompressed)'],
    ['viewer.drawDrawio', '仍然绘制（需要较长时间，期间窗口可能反应迟缓）', 'Draw anyway (takes a while; the window may respond slowly meanwhile)'],
    ['viewer.scapTooLarge', 'Scapple 文件过大，无法显示（便签过多）', 'Scapple file too large to display (too many notes)'],
    ['viewer.pdfPictureTooLarge', '此页有图片过大，未显示', 'A picture on this page is too large to show'],
    ['errors.editCut', '文件过大，仅载入了开头部分，不能编辑', 'Only the start of this large file is loaded, so it cannot be edited'],
    ['dialog.closeTabMessage', '该文件有未保存的修改，确定关闭吗？', 'This file has unsaved changes. Close it anyway?'],
    ['fileDialog.openFolder', '打开文件夹（浏览其中的 Markdown）', 'Open Folder (browse Markdown inside)'],
    ['render.renderFailed', '渲染失败', 'Render failed'],
    ['render.drawDiagram', '仍然绘制（绘制期间窗口将无响应）', 'Draw anyway (the window will not respond while it draws)'],
    ['render.drawingDiagram', '正在绘制…', 'Drawing…'],
    ['errors.binaryFile', '该文件是二进制文件，无法以文本方式显示', 'This is a binary file and cannot be shown as text'],
    ['errors.docPlatformUnsupported', '当前平台暂不支持打开 .doc（仅 macOS 经 textutil 转换）', 'Opening .doc is not supported on this platform (macOS only, via textutil)'],
    ['errors.watchFailed', '监听文件变更失败', 'Failed to watch file changes'],
    ['errors.editNotUtf8', '文件不是有效的 UTF-8 文本，不能编辑', 'This file is not valid UTF-8 text, so it cannot be edited'],
    ['dialog.fileChangedTitle', '文件已更改', 'File Changed'],
    ['dialog.fileChangedMessage', '该文件已在磁盘上被修改，确定用你的修改覆盖它吗？', 'This file has changed on disk. Overwrite it with your changes?'],
    ['errors.fileChanged', '文件已在磁盘上被修改', 'The file has changed on disk'],
    ['errors.saveCut', '文件过大，仅载入了开头部分，不能保存', 'Only the start of this large file is loaded, so it cannot be saved'],
    ['errors.saveNotUtf8', '文件不是有效的 UTF-8 文本，不能保存', 'This file is not valid UTF-8 text, so it cannot be saved'],
    [
      'errors.shownAtCrash',
      '页面进程意外退出时正在显示的文档已关闭，点击其标签页可再次打开',
      "Closed after the page's process ended unexpectedly while it was shown; click its tab to open it again",
    ],
    [
      'errors.saveInterrupted',
      '上次保存被中断，修改已恢复，请再次保存',
      'The last save was interrupted; its changes are back, save again to keep them',
    ],
  ])('%s', (key, zhText, enText) => {
    expect(lookup(zh, key)).toBe(zhText);
    expect(lookup(en, key)).toBe(enText);
  });

  it('are frozen, so no caller can change a text for everyone', () => {
    expect(Object.isFrozen(zh)).toBe(true);
    expect(Object.isFrozen(en.errors)).toBe(true);
  });
});

describe('texts that name a key', () => {
  afterEach(() => vi.resetModules());

  // Each text as the Mac names its keys, then as Linux does, in Chinese and English.
  it.each([
    ['toolbar.settings', '设置（⌘,）', 'Settings (⌘,)', '设置（Ctrl+,）', 'Settings (Ctrl+,)'],
    ['sidebar.openFile', '打开文件（⌘O）', 'Open File (⌘O)', '打开文件（Ctrl+O）', 'Open File (Ctrl+O)'],
    ['sidebar.openFolder', '打开文件夹（⌘⇧O）', 'Open Folder (⌘⇧O)', '打开文件夹（Ctrl+Shift+O）', 'Open Folder (Ctrl+Shift+O)'],
    ['tabBar.close', '关闭（⌘W）', 'Close (⌘W)', '关闭（Ctrl+W）', 'Close (Ctrl+W)'],
    ['zoom.zoomOut', '缩小（⌘-）', 'Zoom out (⌘-)', '缩小（Ctrl+-）', 'Zoom out (Ctrl+-)'],
    ['zoom.reset', '重置为 100%（⌘0）', 'Reset to 100% (⌘0)', '重置为 100%（Ctrl+0）', 'Reset to 100% (Ctrl+0)'],
    ['zoom.zoomIn', '放大（⌘+）', 'Zoom in (⌘+)', '放大（Ctrl++）', 'Zoom in (Ctrl++)'],
    ['contentSearch.prev', '上一个（⇧↵）', 'Previous (⇧↵)', '上一个（Shift+Enter）', 'Previous (Shift+Enter)'],
    ['contentSearch.next', '下一个（↵）', 'Next (↵)', '下一个（↵）', 'Next (↵)'],
    ['app.editTitle', '编辑模式（⌘E 切换，⌘S 保存）', 'Edit mode (⌘E to toggle, ⌘S to save)', '编辑模式（Ctrl+E 切换，Ctrl+S 保存）', 'Edit mode (Ctrl+E to toggle, Ctrl+S to save)'],
    ['app.viewTitle', '阅读模式（⌘E 切换）', 'View mode (⌘E to toggle)', '阅读模式（Ctrl+E 切换）', 'View mode (Ctrl+E to toggle)'],
    ['app.modifiedTitle', '有未保存的修改，点击保存（⌘S）', 'Unsaved changes, click to save (⌘S)', '有未保存的修改，点击保存（Ctrl+S）', 'Unsaved changes, click to save (Ctrl+S)'],
  ])('%s', async (key, macZh, macEn, linuxZh, linuxEn) => {
    const mac = await loadOn('MacIntel', () => import('./messages'));
    expect([lookup(mac.messagesFor('zh'), key), lookup(mac.messagesFor('en'), key)]).toEqual([macZh, macEn]);
    const linux = await loadOn('Linux x86_64', () => import('./messages'));
    expect([lookup(linux.messagesFor('zh'), key), lookup(linux.messagesFor('en'), key)]).toEqual([linuxZh, linuxEn]);
  });
});

describe('message functions', () => {
  it.each([
    ['app.openingFile', ['a.md'], '正在打开 a.md…', 'Opening a.md…'],
    ['dialog.closeAllMessage', [3], '有 3 个未保存修改的标签，全部关闭将丢弃这些修改，确定吗？', '3 tab(s) have unsaved changes. Close all and discard them?'],
    // the count is never grouped
    ['dialog.closeAllMessage', [1234], '有 1234 个未保存修改的标签，全部关闭将丢弃这些修改，确定吗？', '1234 tab(s) have unsaved changes. Close all and discard them?'],
    ['dialog.deleteMessage', ['notes.md'], '确定将「notes.md」移到废纸篓吗？', 'Move \u201Cnotes.md\u201D to Trash?'],
    ['render.codeTruncated', [123456, 100000], '… 文件共 123,456 行，为保持流畅仅渲染前 100,000 行', '… 123,456 lines in file; showing first 100,000 for smoothness'],
    ['render.markdownTruncated', [123456], '… 文档较大，为保持流畅仅渲染前 123,456 行', '… Large document; showing first 123,456 lines for smoothness'],
    ['render.textTruncated', [2097152, 10000], '… 此处共 2,097,152 个字符，为保持流畅仅显示前 10,000 个', '… 2,097,152 characters here; showing first 10,000 for smoothness'],
    ['render.tableTruncated', [233712, 24999], '… 表格共 233,712 行，为保持流畅仅显示前 24,999 行', '… 233,712 rows in table; showing first 24,999 for smoothness'],
    ['render.tableColumnsTruncated', [20000, 1000], '… 表格共 20,000 列，为保持流畅仅显示前 1,000 列', '… 20,000 columns in table; showing first 1,000 for smoothness'],
    ['render.csvTruncatedRows', [1000, 25000], '数据较多，仅显示前 1,000 条（共 25,000 条）', 'Large dataset, showing first 1,000 of 25,000 rows'],
    // the shown column count is never grouped, the total is
    ['render.csvTruncatedCols', [60, 1234], '仅显示前 60 列（共 1,234 列）', 'Showing first 60 of 1,234 columns'],
    ['render.csvTruncatedCols', [1500, 2000], '仅显示前 1500 列（共 2,000 列）', 'Showing first 1500 of 2,000 columns'],
    ['render.diagramTooLarge', ['characters', 50000], '图表过大，无法绘制：源码超过 50,000 个字符', 'Diagram too large to draw: more than 50,000 characters of source'],
    ['render.diagramTooLarge', ['edges', 500], '图表过大，无法绘制：超过 500 条连线', 'Diagram too large to draw: more than 500 edges'],
    ['render.diagramTooLarge', ['statements', 1000], '图表较大，未自动绘制：超过 1,000 行', 'Large diagram, not drawn by itself: more than 1,000 lines'],
    // estimated seconds: one decimal under ten, whole ones above
    ['render.diagramTooLarge', ['seconds', 2.5], '图表较大，未自动绘制：绘制约需 2.5 秒', 'Large diagram, not drawn by itself: drawing it would take about 2.5 s'],
    ['render.diagramTooLarge', ['seconds', 1500], '图表较大，未自动绘制：绘制约需 1,500 秒', 'Large diagram, not drawn by itself: drawing it would take about 1,500 s'],
    ['viewer.drawioNotDrawn', [5001], '图表较大（5,001 个单元），未自动绘制', 'Large diagram (5,001 cells), not drawn by itself'],
    // a bound in bytes is told in whole megabytes
    ['render.docLimit', ['partBytes', 16 * 1024 * 1024], '其中一个部件展开后超过 16 MB', 'a part expands to more than 16 MB'],
    ['render.docLimit', ['packageBytes', 64 * 1024 * 1024], '各部件展开后合计超过 64 MB', 'its parts expand to more than 64 MB together'],
    ['render.docLimit', ['sheetBytes', 1024 * 1024 * 1024], '其中一个工作表展开后超过 1,024 MB', 'a worksheet expands to more than 1,024 MB'],
    ['render.docLimit', ['paragraphs', 50000], '段落超过 50,000 个', 'more than 50,000 paragraphs'],
    ['render.docLimit', ['cellsShown', 120000], '要显示的单元格超过 120,000 个', 'more than 120,000 cells to show'],
    ['render.docNotOfKind', ['xlsx'], '文件内容不是 Excel 工作簿（.xlsx）', "The file's contents are not an Excel workbook (.xlsx)"],
    ['render.docNotOfKind', ['docx'], '文件内容不是 Word 文档（.docx）', "The file's contents are not a Word document (.docx)"],
    ['render.docNotOfKind', ['pptx'], '文件内容不是 PowerPoint 演示文稿（.pptx）', "The file's contents are not a PowerPoint presentation (.pptx)"],
    ['render.docNotOfKind', ['constructor'], '文件内容不是 Office 文档（.constructor）', "The file's contents are not an office document (.constructor)"],
    ['render.pictureRefused', [{ reason: 'pixels', width: 20000, height: 20000 }], '图片过大，未显示（20,000 × 20,000 像素）', 'Picture too large to show (20,000 × 20,000 pixels)'],
    ['render.pictureRefused', [{ reason: 'entities' }], 'SVG 图片中的实体展开后过大，未显示', 'SVG picture not shown: its entities unfold too far'],
    ['render.pictureRefused', [{ reason: 'filters' }], 'SVG 图片中的滤镜绘制开销过大，未显示', 'SVG picture not shown: its filters cost too much to draw'],
    ['render.pictureRefused', [{ reason: 'unread' }], 'SVG 图片过长或编码无法识别，无法先行检查，未显示', 'SVG picture not shown: too long, or in an encoding that cannot be checked first'],
  ] as Array<[string, unknown[], string, string]>)('%s %j in an English locale', (key, args, zhText, enText) => {
    inLocale('en-US', () => {
      expect((lookup(zh, key) as (...a: unknown[]) => string)(...args)).toBe(zhText);
      expect((lookup(en, key) as (...a: unknown[]) => string)(...args)).toBe(enText);
    });
  });

  it('group numbers by the user locale', () => {
    inLocale('de-DE', () => {
      expect(en.render.codeTruncated(123456, 100000)).toBe(
        '… 123.456 lines in file; showing first 100.000 for smoothness',
      );
      expect(en.render.csvTruncatedCols(60, 1234)).toBe('Showing first 60 of 1.234 columns');
      expect(zh.dialog.closeAllMessage(1234)).toBe('有 1234 个未保存修改的标签，全部关闭将丢弃这些修改，确定吗？');
    });
  });
});

describe('messagesFor', () => {
  it.each([
    ['zh', 'zh'],
    ['en', 'en'],
    [undefined, 'zh'],
    ['fr', 'zh'],
    ['EN', 'zh'],
    [null, 'zh'],
  ])('%j gives the %s table', (lang, which) => {
    expect(messagesFor(lang)).toBe(which === 'en' ? en : zh);
  });
});
