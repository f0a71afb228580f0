// The interface's texts in its two languages. Every text the window shows is
// looked up here by group and key (`t.toolbar.noFile`); both tables hold exactly
// the same keys. Eight entries build their text from values: numbers marked
// "grouped" use the digit grouping of the user's locale (100,000), the others
// are written as plain digits. A text that names a key takes the key's name
// from the key bindings (keys.ts).

import { KEY_TEXT } from './keys';
import type { PictureRefusal } from './pictures';
import { DOC_CONVERTER_FAILED, REVEAL_IN_FILE_MANAGER } from './platformTexts';

export type Lang = 'zh' | 'en';

/**
 * Why a diagram block is not drawn by itself, for its message: more
 * characters or flowchart edges than the library reads (given with the
 * bound), more statements than are parsed to be measured (given with the
 * bound), or a drawing estimated to hold the window (given in seconds).
 */
export type DiagramMeasure = 'characters' | 'edges' | 'statements' | 'seconds';
/** The bounds of an office document's conversion (their values are the conversion's). */
export type DocLimit =
  | 'partBytes'
  | 'packageBytes'
  | 'sheetBytes'
  | 'elements'
  | 'workbookElements'
  | 'paragraphs'
  | 'tableCells'
  | 'slides'
  | 'sheets'
  | 'cellsRead'
  | 'cellsShown'
  | 'htmlChars';

export interface MessageTable {
  toolbar: {
    noFile: string;
    settings: string;
    themeSystem: string;
    themeLight: string;
    themeDark: string;
    langSwitch: string;
  };
  sidebar: {
    collapse: string;
    openFile: string;
    openFolder: string;
    recents: string;
  };
  fileTree: {
    searchPlaceholder: string;
    noMatch: string;
    openFolder: string;
    dragHint: string;
    emptyDir: string;
    revealInFinder: string;
    copyPath: string;
    rename: string;
    moveToTrash: string;
  };
  tabBar: {
    scrollLeft: string;
    scrollRight: string;
    modified: string;
    close: string;
  };
  panelTabs: {
    title: string;
    closeAll: string;
    empty: string;
    modified: string;
    close: string;
  };
  recents: {
    title: string;
    clear: string;
    empty: string;
    remove: string;
  };
  outline: {
    searchPlaceholder: string;
    noMatch: string;
    empty: string;
    untitled: string;
    collapse: string;
    expand: string;
  };
  zoom: {
    zoomOut: string;
    reset: string;
    zoomIn: string;
  };
  quickOpen: {
    placeholder: string;
    noMatch: string;
  };
  contentSearch: {
    placeholder: string;
    noResult: string;
    prev: string;
    next: string;
    close: string;
  };
  goToLine: {
    label: string;
    placeholder: string;
  };
  settings: {
    title: string;
    close: string;
    groupTheme: string;
    style: string;
    appearance: string;
    system: string;
    light: string;
    dark: string;
    groupEdit: string;
    editorFontSize: string;
    gutterLeft: string;
    gutterGapEdit: string;
    groupView: string;
    codeFontSize: string;
    gutterGapView: string;
    groupGeneral: string;
    windowAlpha: string;
    gutterContentGap: string;
    mdSidePadding: string;
    reset: string;
    done: string;
  };
  viewer: {
    emptyTitle: string;
    openFile: string;
    openFolder: string;
    quickSearch: string;
    contentSearch: string;
    dragHint: string;
    imageFailed: string;
    audioFailed: string;
    videoFailed: string;
    pdfLoading: string;
    pdfFailed: string;
    pdfPictureTooLarge: string;
    invalidDrawio: string;
    drawioLoadFailed: string;
    drawioRenderFailed: string;
    drawioScriptFailed: string;
    drawioTooLarge: string;
    /** A diagram of so many cells on its page, not drawn until asked for. */
    drawioNotDrawn: (cells: number) => string;
    /** The button that draws it. */
    drawDrawio: string;
    invalidScap: string;
    scapEmpty: string;
    scapTooLarge: string;
  };
  app: {
    modeGroup: string;
    editMode: string;
    viewMode: string;
    editTitle: string;
    viewTitle: string;
    modified: string;
    modifiedTitle: string;
    expandSidebar: string;
    close: string;
    openingFile: (name: string) => string;
    loadingEditor: string;
  };
  dialog: {
    closeTabTitle: string;
    closeTabMessage: string;
    closeAllTitle: string;
    closeAllMessage: (count: number) => string;
    deleteTitle: string;
    deleteMessage: (name: string) => string;
    fileChangedTitle: string;
    fileChangedMessage: string;
  };
  fileDialog: {
    openFile: string;
    openFolder: string;
  };
  render: {
    codeTruncated: (total: number, shown: number) => string;
    markdownTruncated: (shown: number) => string;
    textTruncated: (total: number, shown: number) => string;
    tableTruncated: (total: number, shown: number) => string;
    tableColumnsTruncated: (total: number, shown: number) => string;
    csvTruncatedRows: (shown: number, total: number) => string;
    csvTruncatedCols: (shown: number, total: number) => string;
    renderFailed: string;
    docConvertFailed: string;
    diagramTooLarge: (measure: DiagramMeasure, amount: number) => string;
    /** The button of a diagram too large to draw by itself, which draws it. */
    drawDiagram: string;
    /** That button while the diagram is drawn. */
    drawingDiagram: string;
    /** Names the failure of an office document beyond one of its bounds. */
    docTooLarge: string;
    /** Which bound the document met, and the bound. */
    docLimit: (limit: DocLimit, bound: number) => string;
    /** The bytes of an office document are not of the kind its extension ("xlsx") names. */
    docNotOfKind: (docExt: string) => string;
    /** Why a picture is not shown (a picture view, one inside a document). */
    pictureRefused: (refusal: PictureRefusal) => string;
  };
  errors: {
    accessFailed: string;
    pathIsDirFile: string;
    readFailed: string;
    binaryFile: string;
    deleteDirUnsupported: string;
    trashFailed: string;
    sourceMissing: string;
    nameExists: string;
    renameSameDirOnly: string;
    renameFailed: string;
    docOnly: string;
    textutilFailed: string;
    docConvertFailed: string;
    docPlatformUnsupported: string;
    finderFailed: string;
    explorerFailed: string;
    revealPlatformUnsupported: string;
    nsWindowFailed: string;
    alphaPlatformUnsupported: string;
    writeFailed: string;
    pathIsDirWrite: string;
    notADir: string;
    watchFailed: string;
    fileChanged: string;
    editCut: string;
    editNotUtf8: string;
    saveCut: string;
    saveNotUtf8: string;
    shownAtCrash: string;
    saveInterrupted: string;
  };
}

/** A count written as plain digits, whatever the locale. */
function plain(n: number): string {
  return String(n);
}

/** A count written with the digit grouping of the user's locale. */
function grouped(n: number): string {
  return n.toLocaleString();
}

/** Bytes as whole megabytes (of 1,048,576 bytes), grouped. */
/** A refused picture's width × height, grouped; empty for a refusal without a size. */
function pictureSize(refusal: PictureRefusal): string {
  return refusal.reason === 'pixels' ? grouped(refusal.width) + ' × ' + grouped(refusal.height) : '';
}

function megabytes(bytes: number): string {
  return grouped(Math.floor(bytes / (1024 * 1024))) + ' MB';
}

/** What a document of each office extension is, for the failure of bytes that are not one. */
const DOC_KIND_ZH: Readonly<Record<string, string>> = {
  docx: 'Word 文档',
  xlsx: 'Excel 工作簿',
  xls: 'Excel 工作簿',
  pptx: 'PowerPoint 演示文稿',
};
const DOC_KIND_EN: Readonly<Record<string, string>> = {
  docx: 'a Word document',
  xlsx: 'an Excel workbook',
  xls: 'an Excel workbook',
  pptx: 'a PowerPoint presentation',
};

function kindOf(kinds: Readonly<Record<string, string>>, docExt: string, other: string): string {
  return Object.hasOwn(kinds, docExt) ? kinds[docExt] : other;
}

const DOC_LIMIT_ZH: Readonly<Record<DocLimit, (bound: number) => string>> = {
  partBytes: (bound) => '其中一个部件展开后超过 ' + megabytes(bound),
  packageBytes: (bound) => '各部件展开后合计超过 ' + megabytes(bound),
  sheetBytes: (bound) => '其中一个工作表展开后超过 ' + megabytes(bound),
  elements: (bound) => 'XML 元素超过 ' + grouped(bound) + ' 个',
  workbookElements: (bound) => 'XML 元素超过 ' + grouped(bound) + ' 个',
  paragraphs: (bound) => '段落超过 ' + grouped(bound) + ' 个',
  tableCells: (bound) => '表格单元格超过 ' + grouped(bound) + ' 个',
  slides: (bound) => '幻灯片超过 ' + grouped(bound) + ' 页',
  sheets: (bound) => '工作表超过 ' + grouped(bound) + ' 个',
  cellsRead: (bound) => '单元格超过 ' + grouped(bound) + ' 个',
  cellsShown: (bound) => '要显示的单元格超过 ' + grouped(bound) + ' 个',
  htmlChars: (bound) => '转换结果超过 ' + grouped(bound) + ' 个字符',
};

const DOC_LIMIT_EN: Readonly<Record<DocLimit, (bound: number) => string>> = {
  partBytes: (bound) => 'a part expands to more than ' + megabytes(bound),
  packageBytes: (bound) => 'its parts expand to more than ' + megabytes(bound) + ' together',
  sheetBytes: (bound) => 'a worksheet expands to more than ' + megabytes(bound),
  elements: (bound) => 'more than ' + grouped(bound) + ' XML elements',
  workbookElements: (bound) => 'more than ' + grouped(bound) + ' XML elements',
  paragraphs: (bound) => 'more than ' + grouped(bound) + ' paragraphs',
  tableCells: (bound) => 'more than ' + grouped(bound) + ' table cells',
  slides: (bound) => 'more than ' + grouped(bound) + ' slides',
  sheets: (bound) => 'more than ' + grouped(bound) + ' sheets',
  cellsRead: (bound) => 'more than ' + grouped(bound) + ' cells',
  cellsShown: (bound) => 'more than ' + grouped(bound) + ' cells to show',
  htmlChars: (bound) => 'the converted pages exceed ' + grouped(bound) + ' characters',
};

const zh: MessageTable = {
  toolbar: {
    noFile: '未打开文件',
    settings: `设置（${KEY_TEXT.settings}）`,
    themeSystem: '主题：跟随系统',
    themeLight: '主题：浅色',
    themeDark: '主题：深色',
    langSwitch: '语言：中文 / Language',
  },
  sidebar: {
    collapse: '收起侧边栏',
    openFile: `打开文件（${KEY_TEXT.openFile}）`,
    openFolder: `打开文件夹（${KEY_TEXT.openFolder}）`,
    recents: '最近打开',
  },
  fileTree: {
    searchPlaceholder: '搜索文件名…',
    noMatch: '没有匹配的文件',
    openFolder: '打开文件夹',
    dragHint: '或将文件夹拖入窗口',
    emptyDir: '此文件夹中没有可显示的文件',
    revealInFinder: REVEAL_IN_FILE_MANAGER.zh,
    copyPath: '复制路径',
    rename: '重命名…',
    moveToTrash: '移到废纸篓',
  },
  tabBar: {
    scrollLeft: '向左滚动',
    scrollRight: '向右滚动',
    modified: '未保存的修改',
    close: `关闭（${KEY_TEXT.closeTab}）`,
  },
  panelTabs: {
    title: '打开的文件',
    closeAll: '关闭全部',
    empty: '暂无打开的文件',
    modified: '未保存的修改',
    close: '关闭',
  },
  recents: {
    title: '最近打开',
    clear: '清空',
    empty: '暂无最近打开',
    remove: '从最近打开中删除',
  },
  outline: {
    searchPlaceholder: '搜索大纲…',
    noMatch: '没有匹配的标题',
    empty: '暂无大纲',
    untitled: '(无标题)',
    collapse: '收起大纲',
    expand: '展开大纲',
  },
  zoom: {
    zoomOut: `缩小（${KEY_TEXT.zoomOut}）`,
    reset: `重置为 100%（${KEY_TEXT.zoomReset}）`,
    zoomIn: `放大（${KEY_TEXT.zoomIn}）`,
  },
  quickOpen: {
    placeholder: '输入文件名搜索，回车打开，Esc 关闭',
    noMatch: '没有匹配的文件',
  },
  contentSearch: {
    placeholder: '在正文中搜索…',
    noResult: '无结果',
    prev: `上一个（${KEY_TEXT.previousMatch}）`,
    next: `下一个（${KEY_TEXT.nextMatch}）`,
    close: '关闭（Esc）',
  },
  goToLine: {
    label: '行号',
    placeholder: '跳到行…',
  },
  settings: {
    title: '设置',
    close: '关闭 (Esc)',
    groupTheme: '主题',
    style: '风格',
    appearance: '外观',
    system: '跟随系统',
    light: '浅色',
    dark: '深色',
    groupEdit: '编辑模式',
    editorFontSize: '字号基准',
    gutterLeft: '行号到左缘',
    gutterGapEdit: '行号到分隔线',
    groupView: '阅读模式',
    codeFontSize: '代码字号',
    gutterGapView: '行号到分隔线',
    groupGeneral: '通用',
    windowAlpha: '窗口不透明度',
    gutterContentGap: '分隔线到内容',
    mdSidePadding: '正文左右边距',
    reset: '恢复默认',
    done: '完成',
  },
  viewer: {
    emptyTitle: '快速浏览本地文本、图片文件',
    openFile: '打开文件',
    openFolder: '打开文件夹',
    quickSearch: '快速搜索文件',
    contentSearch: '内容搜索',
    dragHint: '或将文件 / 文件夹拖入窗口',
    imageFailed: '图片加载失败',
    audioFailed: '音频加载失败',
    videoFailed: '视频加载失败',
    pdfLoading: 'PDF 加载中…',
    pdfFailed: 'PDF 加载失败',
    pdfPictureTooLarge: '此页有图片过大，未显示',
    invalidDrawio: '不是有效的 drawio 文件（无法解析为图表 XML）',
    drawioLoadFailed: 'drawio 查看器加载失败',
    drawioRenderFailed: '图表渲染失败',
    drawioScriptFailed: 'drawio 查看器脚本加载失败',
    drawioTooLarge: 'drawio 文件过大，无法显示（解压后过大）',
    drawioNotDrawn: (cells) => '图表较大（' + grouped(cells) + ' 个单元），未自动绘制',
    drawDrawio: '仍然绘制（需要较长时间，期间窗口可能反应迟缓）',
    invalidScap: '不是有效的 Scapple 文件（无法解析为白板 XML）',
    scapEmpty: '白板中没有可显示的便签',
    scapTooLarge: 'Scapple 文件过大，无法显示（便签过多）',
  },
  app: {
    modeGroup: '查看模式',
    editMode: '编辑',
    viewMode: '阅读',
    editTitle: `编辑模式（${KEY_TEXT.toggleMode} 切换，${KEY_TEXT.save} 保存）`,
    viewTitle: `阅读模式（${KEY_TEXT.toggleMode} 切换）`,
    modified: '未保存',
    modifiedTitle: `有未保存的修改，点击保存（${KEY_TEXT.save}）`,
    expandSidebar: '展开侧边栏',
    close: '关闭',
    openingFile: (name) => '正在打开 ' + name + '…',
    loadingEditor: '正在加载编辑器…',
  },
  dialog: {
    closeTabTitle: '关闭标签',
    closeTabMessage: '该文件有未保存的修改，确定关闭吗？',
    closeAllTitle: '关闭全部标签',
    closeAllMessage: (count) => '有 ' + plain(count) + ' 个未保存修改的标签，全部关闭将丢弃这些修改，确定吗？',
    deleteTitle: '删除文件',
    deleteMessage: (name) => '确定将「' + name + '」移到废纸篓吗？',
    fileChangedTitle: '文件已更改',
    fileChangedMessage: '该文件已在磁盘上被修改，确定用你的修改覆盖它吗？',
  },
  fileDialog: {
    openFile: '打开文件',
    openFolder: '打开文件夹（浏览其中的 Markdown）',
  },
  render: {
    codeTruncated: (total, shown) =>
      '… 文件共 ' + grouped(total) + ' 行，为保持流畅仅渲染前 ' + grouped(shown) + ' 行',
    markdownTruncated: (shown) => '… 文档较大，为保持流畅仅渲染前 ' + grouped(shown) + ' 行',
    textTruncated: (total, shown) => '… 此处共 ' + grouped(total) + ' 个字符，为保持流畅仅显示前 ' + grouped(shown) + ' 个',
    tableTruncated: (total, shown) => '… 表格共 ' + grouped(total) + ' 行，为保持流畅仅显示前 ' + grouped(shown) + ' 行',
    tableColumnsTruncated: (total, shown) => '… 表格共 ' + grouped(total) + ' 列，为保持流畅仅显示前 ' + grouped(shown) + ' 列',
    csvTruncatedRows: (shown, total) =>
      '数据较多，仅显示前 ' + grouped(shown) + ' 条（共 ' + grouped(total) + ' 条）',
    csvTruncatedCols: (shown, total) => '仅显示前 ' + plain(shown) + ' 列（共 ' + grouped(total) + ' 列）',
    renderFailed: '渲染失败',
    docConvertFailed: '文档转换失败',
    diagramTooLarge: (measure, amount) =>
      ({
        characters: '图表过大，无法绘制：源码超过 ' + grouped(amount) + ' 个字符',
        edges: '图表过大，无法绘制：超过 ' + grouped(amount) + ' 条连线',
        statements: '图表较大，未自动绘制：超过 ' + grouped(amount) + ' 行',
        seconds: '图表较大，未自动绘制：绘制约需 ' + grouped(amount) + ' 秒',
      })[measure],
    drawDiagram: '仍然绘制（绘制期间窗口将无响应）',
    drawingDiagram: '正在绘制…',
    docTooLarge: '文档过大',
    docLimit: (limit, bound) => DOC_LIMIT_ZH[limit](bound),
    docNotOfKind: (docExt) => '文件内容不是 ' + kindOf(DOC_KIND_ZH, docExt, 'Office 文档') + '（.' + docExt + '）',
    pictureRefused: (refusal) =>
      ({
        pixels: () => '图片过大，未显示（' + pictureSize(refusal) + ' 像素）',
        entities: () => 'SVG 图片中的实体展开后过大，未显示',
        filters: () => 'SVG 图片中的滤镜绘制开销过大，未显示',
        unread: () => 'SVG 图片过长或编码无法识别，无法先行检查，未显示',
      })[refusal.reason](),
  },
  errors: {
    accessFailed: '无法访问文件',
    pathIsDirFile: '该路径是目录，不是可打开的文件',
    readFailed: '读取文件失败',
    binaryFile: '该文件是二进制文件，无法以文本方式显示',
    deleteDirUnsupported: '暂不支持删除文件夹',
    trashFailed: '移到废纸篓失败',
    sourceMissing: '源文件或文件夹不存在',
    nameExists: '该名称已存在，请换一个',
    renameSameDirOnly: '仅支持同目录内重命名',
    renameFailed: '重命名失败',
    docOnly: '仅支持 .doc 文件',
    textutilFailed: DOC_CONVERTER_FAILED.zh,
    docConvertFailed: '.doc 转换失败',
    docPlatformUnsupported: '当前平台暂不支持打开 .doc（仅 macOS 经 textutil 转换）',
    finderFailed: '打开 Finder 失败',
    explorerFailed: '打开资源管理器失败',
    revealPlatformUnsupported: '当前平台不支持在文件管理器中显示',
    nsWindowFailed: '获取原生窗口失败',
    alphaPlatformUnsupported: '当前平台暂不支持窗口不透明度调节',
    writeFailed: '写入文件失败',
    pathIsDirWrite: '该路径是目录，无法写入',
    notADir: '路径不是有效目录',
    watchFailed: '监听文件变更失败',
    fileChanged: '文件已在磁盘上被修改',
    editCut: '文件过大，仅载入了开头部分，不能编辑',
    editNotUtf8: '文件不是有效的 UTF-8 文本，不能编辑',
    saveCut: '文件过大，仅载入了开头部分，不能保存',
    saveNotUtf8: '文件不是有效的 UTF-8 文本，不能保存',
    shownAtCrash: '页面进程意外退出时正在显示的文档已关闭，点击其标签页可再次打开',
    saveInterrupted: '上次保存被中断，修改已恢复，请再次保存',
  },
};

const en: MessageTable = {
  toolbar: {
    noFile: 'No file open',
    settings: `Settings (${KEY_TEXT.settings})`,
    themeSystem: 'Theme: System',
    themeLight: 'Theme: Light',
    themeDark: 'Theme: Dark',
    langSwitch: '语言：中文 / Language',
  },
  sidebar: {
    collapse: 'Collapse sidebar',
    openFile: `Open File (${KEY_TEXT.openFile})`,
    openFolder: `Open Folder (${KEY_TEXT.openFolder})`,
    recents: 'Recent',
  },
  fileTree: {
    searchPlaceholder: 'Search files…',
    noMatch: 'No matching files',
    openFolder: 'Open Folder',
    dragHint: 'or drop a folder into the window',
    emptyDir: 'No files to show in this folder',
    revealInFinder: REVEAL_IN_FILE_MANAGER.en,
    copyPath: 'Copy Path',
    rename: 'Rename…',
    moveToTrash: 'Move to Trash',
  },
  tabBar: {
    scrollLeft: 'Scroll left',
    scrollRight: 'Scroll right',
    modified: 'Unsaved changes',
    close: `Close (${KEY_TEXT.closeTab})`,
  },
  panelTabs: {
    title: 'Open Files',
    closeAll: 'Close All',
    empty: 'No open files',
    modified: 'Unsaved changes',
    close: 'Close',
  },
  recents: {
    title: 'Recent',
    clear: 'Clear',
    empty: 'No recent items',
    remove: 'Remove from recent',
  },
  outline: {
    searchPlaceholder: 'Search outline…',
    noMatch: 'No matching headings',
    empty: 'No outline',
    untitled: '(Untitled)',
    collapse: 'Collapse outline',
    expand: 'Expand outline',
  },
  zoom: {
    zoomOut: `Zoom out (${KEY_TEXT.zoomOut})`,
    reset: `Reset to 100% (${KEY_TEXT.zoomReset})`,
    zoomIn: `Zoom in (${KEY_TEXT.zoomIn})`,
  },
  quickOpen: {
    placeholder: 'Type a file name, Enter to open, Esc to close',
    noMatch: 'No matching files',
  },
  contentSearch: {
    placeholder: 'Search in content…',
    noResult: 'No results',
    prev: `Previous (${KEY_TEXT.previousMatch})`,
    next: `Next (${KEY_TEXT.nextMatch})`,
    close: 'Close (Esc)',
  },
  goToLine: {
    label: 'Line',
    placeholder: 'Go to line…',
  },
  settings: {
    title: 'Settings',
    close: 'Close (Esc)',
    groupTheme: 'Theme',
    style: 'Style',
    appearance: 'Appearance',
    system: 'System',
    light: 'Light',
    dark: 'Dark',
    groupEdit: 'Edit Mode',
    editorFontSize: 'Base font size',
    gutterLeft: 'Gutter to left edge',
    gutterGapEdit: 'Gutter to divider',
    groupView: 'View Mode',
    codeFontSize: 'Code font size',
    gutterGapView: 'Gutter to divider',
    groupGeneral: 'General',
    windowAlpha: 'Window opacity',
    gutterContentGap: 'Divider to content',
    mdSidePadding: 'Content side padding',
    reset: 'Reset',
    done: 'Done',
  },
  viewer: {
    emptyTitle: 'Browse local text and image files fast',
    openFile: 'Open File',
    openFolder: 'Open Folder',
    quickSearch: 'Quick file search',
    contentSearch: 'Search in content',
    dragHint: 'or drop files / folders into the window',
    imageFailed: 'Failed to load image',
    audioFailed: 'Failed to load audio',
    videoFailed: 'Failed to load video',
    pdfLoading: 'Loading PDF…',
    pdfFailed: 'Failed to load PDF',
    pdfPictureTooLarge: 'A picture on this page is too large to show',
    invalidDrawio: 'Not a valid drawio file (cannot parse as diagram XML)',
    drawioLoadFailed: 'Failed to load drawio viewer',
    drawioRenderFailed: 'Failed to render diagram',
    drawioScriptFailed: 'Failed to load drawio viewer script',
    drawioTooLarge: 'drawio file too large to display (too large once decompressed)',
    drawioNotDrawn: (cells) => 'Large diagram (' + grouped(cells) + ' cells), not drawn by itself',
    drawDrawio: 'Draw anyway (takes a while; the window may respond slowly meanwhile)',
    invalidScap: 'Not a valid Scapple file (cannot parse as whiteboard XML)',
    scapEmpty: 'No notes to display on the whiteboard',
    scapTooLarge: 'Scapple file too large to display (too many notes)',
  },
  app: {
    modeGroup: 'View mode',
    editMode: 'Edit',
    viewMode: 'View',
    editTitle: `Edit mode (${KEY_TEXT.toggleMode} to toggle, ${KEY_TEXT.save} to save)`,
    viewTitle: `View mode (${KEY_TEXT.toggleMode} to toggle)`,
    modified: 'Unsaved',
    modifiedTitle: `Unsaved changes, click to save (${KEY_TEXT.save})`,
    expandSidebar: 'Expand sidebar',
    close: 'Close',
    openingFile: (name) => 'Opening ' + name + '…',
    loadingEditor: 'Loading editor…',
  },
  dialog: {
    closeTabTitle: 'Close Tab',
    closeTabMessage: 'This file has unsaved changes. Close it anyway?',
    closeAllTitle: 'Close All Tabs',
    closeAllMessage: (count) => plain(count) + ' tab(s) have unsaved changes. Close all and discard them?',
    deleteTitle: 'Delete File',
    deleteMessage: (name) => 'Move \u201C' + name + '\u201D to Trash?',
    fileChangedTitle: 'File Changed',
    fileChangedMessage: 'This file has changed on disk. Overwrite it with your changes?',
  },
  fileDialog: {
    openFile: 'Open File',
    openFolder: 'Open Folder (browse Markdown inside)',
  },
  render: {
    codeTruncated: (total, shown) =>
      '… ' + grouped(total) + ' lines in file; showing first ' + grouped(shown) + ' for smoothness',
    markdownTruncated: (shown) => '… Large document; showing first ' + grouped(shown) + ' lines for smoothness',
    textTruncated: (total, shown) =>
      '… ' + grouped(total) + ' characters here; showing first ' + grouped(shown) + ' for smoothness',
    tableTruncated: (total, shown) =>
      '… ' + grouped(total) + ' rows in table; showing first ' + grouped(shown) + ' for smoothness',
    tableColumnsTruncated: (total, shown) =>
      '… ' + grouped(total) + ' columns in table; showing first ' + grouped(shown) + ' for smoothness',
    csvTruncatedRows: (shown, total) =>
      'Large dataset, showing first ' + grouped(shown) + ' of ' + grouped(total) + ' rows',
    csvTruncatedCols: (shown, total) =>
      'Showing first ' + plain(shown) + ' of ' + grouped(total) + ' columns',
    renderFailed: 'Render failed',
    docConvertFailed: 'Document conversion failed',
    diagramTooLarge: (measure, amount) =>
      ({
        characters: 'Diagram too large to draw: more than ' + grouped(amount) + ' characters of source',
        edges: 'Diagram too large to draw: more than ' + grouped(amount) + ' edges',
        statements: 'Large diagram, not drawn by itself: more than ' + grouped(amount) + ' lines',
        seconds: 'Large diagram, not drawn by itself: drawing it would take about ' + grouped(amount) + ' s',
      })[measure],
    drawDiagram: 'Draw anyway (the window will not respond while it draws)',
    drawingDiagram: 'Drawing…',
    docTooLarge: 'Document too large',
    docLimit: (limit, bound) => DOC_LIMIT_EN[limit](bound),
    docNotOfKind: (docExt) => "The file's contents are not " + kindOf(DOC_KIND_EN, docExt, 'an office document') + ' (.' + docExt + ')',
    pictureRefused: (refusal) =>
      ({
        pixels: () => 'Picture too large to show (' + pictureSize(refusal) + ' pixels)',
        entities: () => 'SVG picture not shown: its entities unfold too far',
        filters: () => 'SVG picture not shown: its filters cost too much to draw',
        unread: () => 'SVG picture not shown: too long, or in an encoding that cannot be checked first',
      })[refusal.reason](),
  },
  errors: {
    accessFailed: 'Cannot access file',
    pathIsDirFile: 'The path is a directory, not an openable file',
    readFailed: 'Failed to read file',
    binaryFile: 'This is a binary file and cannot be shown as text',
    deleteDirUnsupported: 'Deleting folders is not supported yet',
    trashFailed: 'Failed to move to Trash',
    sourceMissing: 'Source file or folder does not exist',
    nameExists: 'That name already exists, choose another',
    renameSameDirOnly: 'Only renaming within the same folder is supported',
    renameFailed: 'Failed to rename',
    docOnly: 'Only .doc files are supported',
    textutilFailed: DOC_CONVERTER_FAILED.en,
    docConvertFailed: '.doc conversion failed',
    docPlatformUnsupported: 'Opening .doc is not supported on this platform (macOS only, via textutil)',
    finderFailed: 'Failed to open Finder',
    explorerFailed: 'Failed to open Explorer',
    revealPlatformUnsupported: 'Revealing in file manager is not supported on this platform',
    nsWindowFailed: 'Failed to get native window',
    alphaPlatformUnsupported: 'Window opacity is not supported on this platform',
    writeFailed: 'Failed to write file',
    pathIsDirWrite: 'The path is a directory and cannot be written',
    notADir: 'The path is not a valid directory',
    watchFailed: 'Failed to watch file changes',
    fileChanged: 'The file has changed on disk',
    editCut: 'Only the start of this large file is loaded, so it cannot be edited',
    editNotUtf8: 'This file is not valid UTF-8 text, so it cannot be edited',
    saveCut: 'Only the start of this large file is loaded, so it cannot be saved',
    saveNotUtf8: 'This file is not valid UTF-8 text, so it cannot be saved',
    shownAtCrash: "Closed after the page's process ended unexpectedly while it was shown; click its tab to open it again",
    saveInterrupted: 'The last save was interrupted; its changes are back, save again to keep them',
  },
};

// The tables are shared by every component and by the render worker: freeze them
// so that no caller can change a text for everyone else.
function freezeTable(table: MessageTable): MessageTable {
  for (const group of Object.values(table)) Object.freeze(group);
  return Object.freeze(table);
}

const TABLES: Readonly<Record<Lang, MessageTable>> = Object.freeze({
  zh: freezeTable(zh),
  en: freezeTable(en),
});

/**
 * The table of a language. Only "en" selects English; any other value (a
 * missing language, or one the program never writes) gives Chinese, the
 * interface's default.
 */
export function messagesFor(lang: unknown): MessageTable {
  return lang === 'en' ? TABLES.en : TABLES.zh;
}
