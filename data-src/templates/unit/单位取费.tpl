# 单位工程费用汇总表: 新建专业工程时在表尾追加专业工程行 (GUID = 专业工程标识);
# 内部计算公式中的变量为各专业工程取费表的行变量, 汇总时按相同工程数累加.
@grid TreeList_MFee
@file 单位取费模板/取费.QF
@set FlagLock=0
@columns 编号|内容|计算公式|变量|内部计算公式|说明
0|1|单位工程造价|Σ专业工程造价|Single_Total|Unit_Total|
0|1.1|其中:安全文明施工基本费|Σ专业工程安全文明施工基本费|Single_FourFee|Unit_Org_Environment|
0|1.2|其中:规费|Σ专业工程规费|Single_RuleFee|Unit_RuleFee|
0|1.3|其中:检验试验费|Σ专业工程检验试验费|Single_Tax|Unit_Org_Jysyf|
