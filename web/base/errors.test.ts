import { describe, expect, it } from 'vitest';
import { formatError } from './errors';
import { messagesFor } from './messages';

const zh = messagesFor('zh');
const en = messagesFor('en');

const cyclic: Record<string, unknown> = { code: 'noSuchCode' };
cyclic.self = cyclic;

describe('formatError', () => {
  it.each<[string, unknown, string, string]>([
    ['known code with detail', { code: 'readFailed', detail: 'Permission denied (os error 13)' },
      '读取文件失败: Permission denied (os error 13)', 'Failed to read file: Permission denied (os error 13)'],
    ['known code without detail', { code: 'binaryFile' },
      '该文件是二进制文件，无法以文本方式显示', 'This is a binary file and cannot be shown as text'],
    ['known code, empty detail', { code: 'writeFailed', detail: '' }, '写入文件失败', 'Failed to write file'],
    ['known code, detail not a text', { code: 'notADir', detail: 42 }, '路径不是有效目录', 'The path is not a valid directory'],
    ['unknown code: JSON text, members in order', { code: 'mystery', detail: 'x' },
      '{"code":"mystery","detail":"x"}', '{"code":"mystery","detail":"x"}'],
    ['code a member of Object.prototype', { code: 'constructor' }, '{"code":"constructor"}', '{"code":"constructor"}'],
    ['code "toString" with detail', { code: 'toString', detail: 'd' },
      '{"code":"toString","detail":"d"}', '{"code":"toString","detail":"d"}'],
    ['code "__proto__"', JSON.parse('{"code":"__proto__"}'), '{"code":"__proto__"}', '{"code":"__proto__"}'],
    ['code not a text', { code: 7 }, '{"code":7}', '{"code":7}'],
    ['code null', { code: null, detail: 'd' }, '{"code":null,"detail":"d"}', '{"code":null,"detail":"d"}'],
    ['plain text rejection', 'unknown command: foo', 'unknown command: foo', 'unknown command: foo'],
    ['the reload text', '「a.md」已被删除或移动', '「a.md」已被删除或移动', '「a.md」已被删除或移动'],
    ['an Error without code', new Error('boom'), 'Error: boom', 'Error: boom'],
    ['an object without code', { message: 'm' }, '[object Object]', '[object Object]'],
    ['null', null, 'null', 'null'],
    ['undefined', undefined, 'undefined', 'undefined'],
    ['number', 404, '404', '404'],
    ['null-prototype object', Object.create(null), '[object Object]', '[object Object]'],
    ['cyclic object with unknown code', cyclic, '[object Object]', '[object Object]'],
  ])('%s', (_name, error, zhText, enText) => {
    expect(formatError(error, zh)).toBe(zhText);
    expect(formatError(error, en)).toBe(enText);
  });

  it('looks up only the record’s own code, not one inherited', () => {
    const inherited = Object.create({ code: 'readFailed' }) as object;
    expect(formatError(inherited, en)).toBe('[object Object]');
  });
});
