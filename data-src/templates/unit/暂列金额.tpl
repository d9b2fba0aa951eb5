# 暂列金额明细表: 单位工程与各专业工程共用.
@grid TreeList_MLimited
@file 单位暂列费用/暂列费.ZLF
@file 专业暂列费用/暂列金额/{T}.ZLF
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@set 计量单位=项
@columns 序号|名称|变量|备注
0|1|工程量清单中工程量偏差和设计变更|Limited_Pc|
0|2|政策性调整和材料价格风险|Limited_Fx|
0|3|其他|Limited_Qt|
0||合计|Limited_Total|
