// Texts that name a program of the desktop the window runs on. The file
// manager has a name of its own on the Mac; elsewhere the entry names it by
// what it is. This is the one place that spells these names.

export type Desktop = 'mac' | 'other';

/** The desktop the page runs on, from the web view's platform string. */
export function desktopOf(platform: string): Desktop {
  return /^Mac/i.test(platform) ? 'mac' : 'other';
}

const REVEAL_ENTRY: Readonly<Record<Desktop, { zh: string; en: string }>> = {
  mac: { zh: '在 Finder 中显示', en: 'Reveal in Finder' },
  other: { zh: '在文件管理器中显示', en: 'Show in File Manager' },
};

const DESKTOP = desktopOf(typeof navigator === 'undefined' ? '' : navigator.platform);

/** The tree menu's entry that shows an item in the file manager, by language. */
export const REVEAL_IN_FILE_MANAGER = REVEAL_ENTRY[DESKTOP];
