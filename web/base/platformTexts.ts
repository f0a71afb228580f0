// Texts that name a program of the desktop the window runs on. The file
// manager has a name of its own on the Mac; elsewhere the entry names it by
// what it is. Legacy Word documents are converted by the Mac's own converter
// there and by Debian's wv converter elsewhere, and a failure to start it
// names the one that was called. This is the one place that spells these
// names, and the one that decides which desktop the page is on (the key names
// in keys.ts follow it).

export type Desktop = 'mac' | 'other';

/** The desktop the page runs on, from the web view's platform string. */
export function desktopOf(platform: string): Desktop {
  return /^Mac/i.test(platform) ? 'mac' : 'other';
}

const REVEAL_ENTRY: Readonly<Record<Desktop, { zh: string; en: string }>> = {
  mac: { zh: '在 Finder 中显示', en: 'Reveal in Finder' },
  other: { zh: '在文件管理器中显示', en: 'Show in File Manager' },
};

/** The program the native side calls to convert a legacy Word document. */
const DOC_CONVERTER: Readonly<Record<Desktop, string>> = {
  mac: 'textutil',
  other: 'wvWare',
};

/** The message for a converter that could not be started or waited for, by language. */
export function docConverterFailed(desktop: Desktop): { zh: string; en: string } {
  const name = DOC_CONVERTER[desktop];
  return { zh: '调用 ' + name + ' 失败', en: 'Failed to invoke ' + name };
}

/** The desktop this page runs on, decided once. */
export const DESKTOP = desktopOf(typeof navigator === 'undefined' ? '' : navigator.platform);

/** The tree menu's entry that shows an item in the file manager, by language. */
export const REVEAL_IN_FILE_MANAGER = REVEAL_ENTRY[DESKTOP];

/** The message for a legacy Word converter that could not be started, by language. */
export const DOC_CONVERTER_FAILED = docConverterFailed(DESKTOP);
